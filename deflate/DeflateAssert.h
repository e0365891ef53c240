// Assertions in zlib's manner (Assert in its deflate.c): the engine's bounds,
// checked where ZANDORVIK_ASSERTS is defined (the sanitizer, 32-bit and fuzz
// builds) and compiled away elsewhere (the release). One that fails prints
// what it checked and where, and aborts: the engine's state is past saving.
#pragma once

#ifdef ZANDORVIK_ASSERTS
#include <cstdio>
#include <cstdlib>

namespace Zandorvik {

[[noreturn]] inline void DeflateAssertFailed(const char* Condition, const char* What, const char* File, int Line)
{
    std::fprintf(stderr, "%s:%d: exact deflate: %s (%s)\n", File, Line, What, Condition);
    std::abort();
}

} // namespace Zandorvik

#define DeflateAssert(Condition, What)                                                                                 \
    ((Condition) ? static_cast<void>(0) : ::Zandorvik::DeflateAssertFailed(#Condition, What, __FILE__, __LINE__))
#else
#define DeflateAssert(Condition, What) static_cast<void>(0)
#endif
