// The AVX-512 row kernels: the blend through the mask, the cross-fade and the
// keyed copy, 64 pixels or bytes per step, the last partial step done with
// masked loads and stores instead of a plain tail loop.
//
// Each channel of a blend is floor(s * a / 255) + floor(d * (255 - a) / 255),
// as the blend table has it. For 0 <= s, a <= 255,
//
//     floor(s * a / 255) == ((s * 256 + 1) * (a * 257)) >> 24
//
// holds exactly (checked over all 65536 pairs by the kernel tests), so one
// 16-bit high multiply gives each floor in the high byte of its lane: the
// lanes need no widening, only s * 256 + 1 and a * 257 built in place.
#include "graphics/kernels_x86.h"

#if defined(__x86_64__)
#include <algorithm>
#include <array>

#include "core/x86_intrinsics.h"
#include "graphics/internal.h"

#define ORVIK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))

namespace orvik::gfx::x86 {
namespace {

constexpr int kBlock = 64;  // pixels (blend, keyed copy) or bytes (cross-fade) per step

using ByteTable = std::array<std::uint8_t, 64>;

// Weight spreading for vpermb: in register k of a 64-pixel block (bytes
// 64k..64k+63), both bytes of 16-bit lane i take the weight of the pixel
// that owns byte 64k + 2i (even) or 64k + 2i + 1 (odd).
constexpr ByteTable SpreadIndex(int k, int odd) {
  ByteTable t{};
  for (int i = 0; i < 32; ++i) t[2 * i] = t[2 * i + 1] = static_cast<std::uint8_t>((64 * k + 2 * i + odd) / 3);
  return t;
}
constexpr ByteTable kSpread[3][2] = {{SpreadIndex(0, 0), SpreadIndex(0, 1)},
                                     {SpreadIndex(1, 0), SpreadIndex(1, 1)},
                                     {SpreadIndex(2, 0), SpreadIndex(2, 1)}};

// vpermt2b gathering the high byte of each lane of two registers: byte 2i
// from the even lanes' register, byte 2i + 1 from the odd lanes' one.
constexpr ByteTable HighBytes() {
  ByteTable t{};
  for (int i = 0; i < 32; ++i) {
    t[2 * i] = static_cast<std::uint8_t>(2 * i + 1);
    t[2 * i + 1] = static_cast<std::uint8_t>(64 + 2 * i + 1);
  }
  return t;
}
constexpr ByteTable kHighBytes = HighBytes();

// The colour key's bytes at the places of register k of a 64-pixel block.
constexpr ByteTable KeyBytes(int k) {
  ByteTable t{};
  for (int i = 0; i < 64; ++i) t[i] = (64 * k + i) % 3 == 1 ? 255 : 0;
  return t;
}

ORVIK_AVX512 inline __m512i Load(const ByteTable& t) { return _mm512_loadu_si512(t.data()); }

// Byte mask of the first n bytes of a register (n may exceed 64).
constexpr __mmask64 FirstBytes(int n) { return n >= 64 ? ~__mmask64{0} : n <= 0 ? 0 : (__mmask64{1} << n) - 1; }

constexpr int kAandBorC = 0xEA;  // vpternlog truth table of (A & B) | C

// The 16-bit lanes of v as (byte * 256 + 1), for its even bytes and its odd bytes.
ORVIK_AVX512 inline __m512i EvenTimes256Plus1(__m512i v) {
  return _mm512_shldi_epi16(v, _mm512_set1_epi16(0x0100), 8);  // (v << 8) | 1
}
ORVIK_AVX512 inline __m512i OddTimes256Plus1(__m512i v) {
  return _mm512_ternarylogic_epi32(v, _mm512_set1_epi16(static_cast<short>(0xFF00)), _mm512_set1_epi16(1), kAandBorC);
}

// 64 bytes of floor(s * a / 255) + floor(d * (255 - a) / 255), with the
// weights given as a * 257 in the 16-bit lanes of the even and odd bytes.
ORVIK_AVX512 inline __m512i Mix(__m512i s, __m512i d, __m512i aEven, __m512i aOdd, __m512i highBytes) {
  const __m512i ones = _mm512_set1_epi32(-1);
  const __m512i bEven = _mm512_xor_si512(aEven, ones);  // (255 - a) * 257
  const __m512i bOdd = _mm512_xor_si512(aOdd, ones);
  const __m512i even = _mm512_add_epi8(_mm512_mulhi_epu16(EvenTimes256Plus1(s), aEven),
                                       _mm512_mulhi_epu16(EvenTimes256Plus1(d), bEven));
  const __m512i odd = _mm512_add_epi8(_mm512_mulhi_epu16(OddTimes256Plus1(s), aOdd),
                                      _mm512_mulhi_epu16(OddTimes256Plus1(d), bOdd));
  // Each lane's high byte holds its sum (at most 255, so no byte carries).
  return _mm512_permutex2var_epi8(even, highBytes, odd);
}

// Effective weights of 64 mask bytes at opacity alpha (EffectiveWeight),
// computed in the 16-bit lanes without widening: (m * alpha) >> 8 of the
// even bytes lands in the low byte, that of the odd bytes masked into the high.
ORVIK_AVX512 inline __m512i Weights(__m512i m, int alpha) {
  if (alpha == 255) return m;
  const __m512i a = _mm512_set1_epi16(static_cast<short>(alpha));
  const __m512i even = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_and_si512(m, _mm512_set1_epi16(0x00FF)), a), 8);
  const __m512i odd = _mm512_mullo_epi16(_mm512_srli_epi16(m, 8), a);
  const __m512i scaled =
      _mm512_ternarylogic_epi32(odd, _mm512_set1_epi16(static_cast<short>(0xFF00)), even, kAandBorC);
  const __mmask64 full = _mm512_cmpeq_epi8_mask(m, _mm512_set1_epi32(-1));
  return _mm512_mask_mov_epi8(scaled, full, _mm512_set1_epi8(static_cast<char>(alpha)));
}

// One block of `pixels` pixels (64, or fewer for the last one).
template <bool kPartial>
ORVIK_AVX512 inline void BlendBlock(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int pixels,
                                    int alpha, const __m512i (&spread)[3][2], __m512i highBytes) {
  const __mmask64 valid = kPartial ? FirstBytes(pixels) : ~__mmask64{0};
  const __m512i w = Weights(kPartial ? _mm512_maskz_loadu_epi8(valid, m) : _mm512_loadu_si512(m), alpha);
  if (_mm512_test_epi8_mask(w, w) == 0) return;  // all clear: d stays
  const bool opaque = (_mm512_cmpeq_epi8_mask(w, _mm512_set1_epi32(-1)) | ~valid) == ~__mmask64{0};
  for (int k = 0; k < 3; ++k) {
    if (kPartial && 3 * pixels <= 64 * k) break;
    const __mmask64 bytes = kPartial ? FirstBytes(3 * pixels - 64 * k) : ~__mmask64{0};
    const __m512i vs = kPartial ? _mm512_maskz_loadu_epi8(bytes, s + 64 * k) : _mm512_loadu_si512(s + 64 * k);
    __m512i out = vs;
    if (!opaque) {
      const __m512i vd = kPartial ? _mm512_maskz_loadu_epi8(bytes, d + 64 * k) : _mm512_loadu_si512(d + 64 * k);
      out = Mix(vs, vd, _mm512_permutexvar_epi8(spread[k][0], w), _mm512_permutexvar_epi8(spread[k][1], w), highBytes);
    }
    if (kPartial)
      _mm512_mask_storeu_epi8(d + 64 * k, bytes, out);
    else
      _mm512_storeu_si512(d + 64 * k, out);
  }
}

// As in kernels.cpp: a destination ahead of its source inside the row needs
// the plain kernels' pixel order.
inline bool ReadsItsOwnOutput(const std::uint8_t* d, const std::uint8_t* s, std::size_t bytes) {
  return d > s && d < s + bytes;
}

}  // namespace

bool Avx512Usable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2");
}

ORVIK_AVX512 void BlendAvx512(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int n, int alpha) {
  if (n <= 0) return;
  if (ReadsItsOwnOutput(d, s, static_cast<std::size_t>(n) * 3)) return ScalarKernels().blend(d, s, m, n, alpha);
  __m512i spread[3][2];
  for (int k = 0; k < 3; ++k)
    for (int o = 0; o < 2; ++o) spread[k][o] = Load(kSpread[k][o]);
  const __m512i highBytes = Load(kHighBytes);
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) BlendBlock<false>(d + 3 * i, s + 3 * i, m + i, kBlock, alpha, spread, highBytes);
  if (i < n) BlendBlock<true>(d + 3 * i, s + 3 * i, m + i, n - i, alpha, spread, highBytes);
}

ORVIK_AVX512 void CrossFadeAvx512(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, int n, int level) {
  // d = floor(b * level / 255) + floor(a * (255 - level) / 255).
  const __m512i wb = _mm512_set1_epi16(static_cast<short>(level * 257));
  const __m512i highBytes = Load(kHighBytes);
  int i = 0;
  for (; i + kBlock <= n; i += kBlock)
    _mm512_storeu_si512(d + i, Mix(_mm512_loadu_si512(b + i), _mm512_loadu_si512(a + i), wb, wb, highBytes));
  if (i < n) {
    const __mmask64 bytes = FirstBytes(n - i);
    const __m512i vb = _mm512_maskz_loadu_epi8(bytes, b + i), va = _mm512_maskz_loadu_epi8(bytes, a + i);
    _mm512_mask_storeu_epi8(d + i, bytes, Mix(vb, va, wb, wb, highBytes));
  }
}

// 64 pixels (three registers, 192 bytes) per step. A pixel is keyed where
// its first byte and the next two match the key: three comparisons at each
// pixel start, of the bytes there and of the bytes one and two further on
// (the block moved down by a byte or two, across its registers). Each start
// then covers its own byte and the next two, which may lie in the next
// register; the stores skip those bytes.
constexpr std::uint64_t kStarts[3] = {0x9249249249249249ull,         // bytes 0, 3, ..., 63
                                      0x9249249249249249ull << 2,    // bytes 66, ..., 126
                                      0x9249249249249249ull << 1};   // bytes 129, ..., 189

// vpermt2b indexes moving a pair of registers down by `by` bytes.
constexpr ByteTable ShiftDown(int by) {
  ByteTable t{};
  for (int i = 0; i < 64; ++i) t[i] = static_cast<std::uint8_t>(i + by);
  return t;
}
constexpr ByteTable kDown1 = ShiftDown(1), kDown2 = ShiftDown(2);

template <bool kPartial>
ORVIK_AVX512 inline void KeyedBlock(std::uint8_t* d, const std::uint8_t* s, int pixels, const __m512i (&key)[3],
                                    __m512i down1, __m512i down2) {
  __m512i v[3];
  __mmask64 bytes[3];
  for (int k = 0; k < 3; ++k) {
    bytes[k] = kPartial ? FirstBytes(3 * pixels - 64 * k) : ~__mmask64{0};
    v[k] = kPartial ? _mm512_maskz_loadu_epi8(bytes[k], s + 64 * k) : _mm512_loadu_si512(s + 64 * k);
  }
  // The key at byte j + 1 of a register is the key at byte j of the next
  // register's pattern (64 = 1 mod 3), and at j + 2 that of the one after.
  std::uint64_t starts[3];
  for (int k = 0; k < 3; ++k) {
    const __m512i next = k < 2 ? v[k + 1] : _mm512_setzero_si512();
    const __mmask64 here = _mm512_mask_cmpeq_epi8_mask(kStarts[k], v[k], key[k]);
    const __mmask64 two = _mm512_mask_cmpeq_epi8_mask(here, _mm512_permutex2var_epi8(v[k], down1, next), key[(k + 1) % 3]);
    starts[k] = _mm512_mask_cmpeq_epi8_mask(two, _mm512_permutex2var_epi8(v[k], down2, next), key[(k + 2) % 3]);
  }
  // * 7 covers a start's three bytes; the top start of the first register
  // (byte 63) and of the second (byte 126) run on into the next.
  const std::uint64_t keyed[3] = {starts[0] * 7, starts[1] * 7 | (starts[0] >> 63) * 3, starts[2] * 7 | starts[1] >> 62};
  for (int k = 0; k < 3; ++k) _mm512_mask_storeu_epi8(d + 64 * k, bytes[k] & ~keyed[k], v[k]);
}

ORVIK_AVX512 void KeyedCopyAvx512(std::uint8_t* d, const std::uint8_t* s, int n) {
  if (n <= 0) return;
  if (ReadsItsOwnOutput(d, s, static_cast<std::size_t>(n) * 3)) return ScalarKernels().keyedCopy(d, s, n);
  constexpr ByteTable kKeys[3] = {KeyBytes(0), KeyBytes(1), KeyBytes(2)};
  const __m512i key[3] = {Load(kKeys[0]), Load(kKeys[1]), Load(kKeys[2])};
  const __m512i down1 = Load(kDown1), down2 = Load(kDown2);
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) KeyedBlock<false>(d + 3 * i, s + 3 * i, kBlock, key, down1, down2);
  if (i < n) KeyedBlock<true>(d + 3 * i, s + 3 * i, n - i, key, down1, down2);
}

}  // namespace orvik::gfx::x86
#endif
