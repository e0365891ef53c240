# Cross build for 32-bit Windows (the release) with mingw-w64, posix threads.
set(ZANDORVIK_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
