# 32-bit Linux build with g++ -m32 (g++-multilib, zlib1g-dev:i386,
# libgtest-dev:i386): size_t is 32 bits here, as in the 32-bit Windows
# release. This kernel cannot start 32-bit programs, so CTest runs them
# through qemu-i386-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)

find_program(ZANDORVIK_QEMU_I386 NAMES qemu-i386-static qemu-i386)
if(ZANDORVIK_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZANDORVIK_QEMU_I386})
endif()
