# What is installed and packed. Windows: `--target package` gives
# Zandorvik-<version>-win32.zip (win64 for the 64-bit build) with the two
# programs, stripped, the end-user readme and the licence. Linux:
# `cmake --install` installs zandorvik-cli, its man page, its bash
# completion, the copyright file and the changelog, and `--target package`
# packs them into a .deb, stripped as Debian strips; built with Debian's
# flags (`-C cmake/debian-flags.cmake`), it gives lintian nothing to tell.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS Zandorvik zandorvik-cli RUNTIME DESTINATION .)
  # ReadMe.txt's title, "Zandorvik VERSION", is underlined to its length.
  string(LENGTH "Zandorvik ${PROJECT_VERSION}" TitleLength)
  string(REPEAT "=" ${TitleLength} ZandorvikTitleRule)
  configure_file(${PROJECT_SOURCE_DIR}/ui/ReadMe.txt ${PROJECT_BINARY_DIR}/ReadMe.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/License.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/ReadMe.txt ${PROJECT_BINARY_DIR}/License.txt DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(ZandorvikPlatform win32)
  else()
    set(ZandorvikPlatform win64)
  endif()
  set(CPACK_PACKAGE_FILE_NAME "Zandorvik-${PROJECT_VERSION}-${ZandorvikPlatform}")
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/WindowsZip.cmake)
else()
  set(ZandorvikPackage zandorvik-cli)
  set(ZandorvikMaintainer "Zandorvik developers <developers@zandorvik.org>")
  set(ZandorvikDocDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZandorvikPackage})
  set(Generated ${PROJECT_BINARY_DIR}/packaging)
  find_program(ZANDORVIK_GZIP gzip REQUIRED)
  find_program(ZANDORVIK_AWK awk REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.awk
    ${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in)

  # Compressed as Debian has it: the most, and without the time of the build.
  function(zandorvik_gzip Source Target)
    execute_process(COMMAND ${ZANDORVIK_GZIP} -9 -n -c ${Source} OUTPUT_FILE ${Target} COMMAND_ERROR_IS_FATAL ANY)
  endfunction()

  # The man page names the version.
  configure_file(${PROJECT_SOURCE_DIR}/cli/zandorvik-cli.1 ${Generated}/zandorvik-cli.1 @ONLY)
  zandorvik_gzip(${Generated}/zandorvik-cli.1 ${Generated}/zandorvik-cli.1.gz)

  # The changelog is CHANGELOG.md in Debian's form.
  execute_process(
    COMMAND ${ZANDORVIK_AWK} -v package=${ZandorvikPackage} -v "maintainer=${ZandorvikMaintainer}"
            -f ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.awk ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    OUTPUT_FILE ${Generated}/changelog COMMAND_ERROR_IS_FATAL ANY)
  zandorvik_gzip(${Generated}/changelog ${Generated}/changelog.gz)

  # The copyright file in Debian's machine-readable form, from LICENSE: its
  # copyright line and its licence text, each paragraph of it indented and
  # the paragraphs parted by " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE Licence)
  string(REGEX MATCH "\nCopyright \\(C\\) ([^\n]+)" Found "${Licence}")
  set(ZandorvikCopyrightHolder ${CMAKE_MATCH_1})
  string(FIND "${Licence}" "This software is provided" LicenceStart)
  string(SUBSTRING "${Licence}" ${LicenceStart} -1 ZandorvikLicenceText)
  string(STRIP "${ZandorvikLicenceText}" ZandorvikLicenceText)
  string(REPLACE "\n\n" "\n.\n" ZandorvikLicenceText "${ZandorvikLicenceText}")
  string(REPLACE "\n" "\n " ZandorvikLicenceText " ${ZandorvikLicenceText}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${Generated}/copyright @ONLY)

  install(TARGETS zandorvik-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (the package's) strips as Debian's dh_strip does:
  # the compiler's notes go too, which the program does not need.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zandorvik-cli\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  install(FILES ${Generated}/zandorvik-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/zandorvik-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME zandorvik-cli)
  install(FILES ${Generated}/copyright ${Generated}/changelog.gz DESTINATION ${ZandorvikDocDir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianPackage.cmake)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME ${ZandorvikPackage})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZandorvikMaintainer})
  # The extended description, after the summary below. No line may start
  # with a period: Debian reads it as a control line.
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Some games read the table of each of their IMD or FMB containers from\n"
    "a .tbl file beside it. zandorvik-cli rebuilds that table from the\n"
    "container: it walks the container's chain of entries into one packed\n"
    "table, compresses it with zlib and writes the .tbl, replacing an older\n"
    "one only once the new one is whole. The container is only read.\n"
    "\n"
    "It takes single containers, folders and whole trees, works on several\n"
    "containers at once, and can check tables without writing them.")
  find_program(ZANDORVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ZANDORVIK_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, zlib1g")
  endif()
endif()

set(CPACK_PACKAGE_NAME Zandorvik)
set(CPACK_PACKAGE_VENDOR "Zandorvik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Rebuilds the .tbl table file of IMD and FMB game containers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
# The same source packs to the same bytes: cpack takes the time of the source
# for everything it packs, from the history in the source folder.
set(CPACK_ZANDORVIK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)
include(CPack)
