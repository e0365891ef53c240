# Cross build for 64-bit Windows with mingw-w64, posix threads: the build the
# tests run under wine64.
set(ZANDORVIK_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# CTest runs the cross-built tests through wine64; where Wine has one loader
# for both widths it is called wine.
find_program(ZANDORVIK_WINE64 NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZANDORVIK_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZANDORVIK_WINE64})
endif()
