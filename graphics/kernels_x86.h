// The x86 vector kernels shared between the kernel sources: the AVX-512
// level lives in its own file and borrows the others from kernels.cpp.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
namespace orvik::gfx::x86 {

// Needs AVX-512 F, BW, VL, VBMI and VBMI2 (what the target attribute of
// kernels_avx512.cpp names); Avx512Usable says whether this processor and
// its operating system run them.
bool Avx512Usable();
void BlendAvx512(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int n, int alpha);
void CrossFadeAvx512(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, int n, int level);
void KeyedCopyAvx512(std::uint8_t* d, const std::uint8_t* s, int n);

}  // namespace orvik::gfx::x86
#endif
