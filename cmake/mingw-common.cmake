# What both Windows cross builds share; the toolchain file that includes this
# sets ZANDORVIK_MINGW_PROCESSOR (i686 or x86_64) first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZANDORVIK_MINGW_PROCESSOR})
set(Triple ${ZANDORVIK_MINGW_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${Triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${Triple}-g++-posix)
set(CMAKE_RC_COMPILER ${Triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${Triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked, so the programs need no DLL beyond Windows' own; without
# the time of the link in their headers, so that one source links to the same
# bytes at any time (the resource compiler writes no time of its own).
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
