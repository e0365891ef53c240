# The flags of a Debian package build, for `cmake -C cmake/debian-flags.cmake`:
# dpkg-buildflags' own with all of its hardening (fortify, stack protector,
# relro, bind-now), and no build type's flags over them, as debhelper builds
# a package. The release stage builds the .deb so; lintian checks for it.
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
foreach(Kind CXXFLAGS CPPFLAGS LDFLAGS)
  # Run from the top of the source, which the flags map away from debug paths.
  execute_process(COMMAND dpkg-buildflags --get ${Kind} WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/..
                  OUTPUT_VARIABLE Debian${Kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# CMake passes no CPPFLAGS of its own: they go with the compiler's.
set(CMAKE_CXX_FLAGS "${DebianCPPFLAGS} ${DebianCXXFLAGS}" CACHE STRING "Debian's build flags" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "${DebianLDFLAGS}" CACHE STRING "Debian's link flags" FORCE)
set(CMAKE_BUILD_TYPE None CACHE STRING "No build type: the flags are Debian's" FORCE)
