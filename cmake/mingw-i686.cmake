# Cross build for 32-bit Windows (the release) with mingw-w64, posix threads.
set(ZANDORVIK_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# A 32-bit program may use 4 GiB of address space on 64-bit Windows.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
