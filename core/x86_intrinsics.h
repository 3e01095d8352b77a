// The x86 vector intrinsics, for the files whose kernels use them (on other
// processors this header brings nothing).
#pragma once

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some results from an "undefined"
// register, which its own uninitialised-use check then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
