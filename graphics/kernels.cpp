// Row kernels of the drawing primitives: the plain versions over the blend
// table, and vector versions that produce the same bytes.
//
// The blend of a channel is blend[s][a] + blend[d][255 - a] with
// blend[v][a] = floor(v * a / 255). The vector code computes each floor
// exactly as mulhi(x, 0x8081) >> 7, which equals floor(x / 255) for every
// x in 0..65535, so no rounding differs from the table.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <atomic>
#include <cstring>

#include "graphics/internal.h"

namespace orvik::gfx {
namespace {

// --- Plain kernels ---------------------------------------------------------------

void BlendScalar(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int n, int alpha) {
  // The table has 256 bytes per colour value, so value v at weight a is entry (v << 8) + a.
  // Offsetting the base pointer by the weight first leaves just the value's shift for each
  // channel.
  const std::uint8_t* t = BlendTable();
  for (int i = 0; i < n; ++i, d += 3, s += 3) {
    const int a = EffectiveWeight(m[i], alpha);
    // Both shortcuts give what the table would give: weight 0 yields 0 + d and weight 255 yields s
    // + 0. They save the lookups and change no byte.
    if (a == 0) continue;
    if (a == 255) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
      continue;
    }
    const std::uint8_t* ts = t + a;
    const std::uint8_t* td = t + (255 - a);
    // The sum fits a byte because the two weights add up to 255. With s = 200, d = 100 and a = 128
    // the terms are floor(100.39) = 100 and floor(49.80) = 49, giving 149. Each term is floored
    // separately, so blending 100 onto 100 at that weight gives 50 + 49 = 99; the vector kernels
    // have to reproduce this too.
    d[0] = static_cast<std::uint8_t>(ts[s[0] << 8] + td[d[0] << 8]);
    d[1] = static_cast<std::uint8_t>(ts[s[1] << 8] + td[d[1] << 8]);
    d[2] = static_cast<std::uint8_t>(ts[s[2] << 8] + td[d[2] << 8]);
  }
}

// Works on bytes, not pixels, so a caller passes three times the pixel count for colour rows. The
// level must lie in 0..255, since it is used directly as a table column: 0 gives a unchanged and
// 255 gives b.
void CrossFadeScalar(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, int n, int level) {
  const std::uint8_t* tb = BlendTable() + level;
  const std::uint8_t* ta = BlendTable() + (255 - level);
  for (int i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(tb[b[i] << 8] + ta[a[i] << 8]);
}

// The test is made per byte, so within one colour pixel a zero channel keeps the old value while
// its neighbours are replaced.
void CopyNonZeroScalar(std::uint8_t* d, const std::uint8_t* s, int n) {
  for (int i = 0; i < n; ++i)
    if (s[i]) d[i] = s[i];
}

// Any non-zero mask byte counts as set; its size does not weight the fill. Only the low byte of v
// is stored.
void FillWhereScalar(std::uint8_t* d, const std::uint8_t* m, int v, int n) {
  for (int i = 0; i < n; ++i)
    if (m[i]) d[i] = static_cast<std::uint8_t>(v);
}

void AddSaturateScalar(std::uint8_t* d, const std::uint8_t* s, int n) {
  for (int i = 0; i < n; ++i) {
    // The sum is formed as an int, so 200 + 100 is seen as 300 and clamped to 255 instead of
    // wrapping to 44.
    const int v = d[i] + s[i];
    d[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
  }
}

void BrightScalar(std::uint8_t* d, const std::uint8_t* s, int n, int level) {
  for (int i = 0; i < n; ++i) {
    // The signed int holds results on both sides of the byte range, from -255 to 510 for the
    // permitted levels, before the clamp.
    int v = s[i] + level;
    d[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

void InvertScalar(std::uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(255 - d[i]);
}

void KeyedCopyScalar(std::uint8_t* d, const std::uint8_t* s, int n) {
  for (int i = 0; i < n; ++i, d += 3, s += 3) {
    // All three bytes must match the key exactly; a pixel such as 0, 254, 0 is copied. A skipped
    // pixel leaves the destination's three bytes as they were.
    if (s[0] == 0 && s[1] == 255 && s[2] == 0) continue;
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// --- SSE2 (every x86-64 processor) --------------------------------------------------

inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

// One register of bytes: floor(b * wb / 255) + floor(a * wa / 255) per byte,
// weights given as 16-bit lanes for the low and high halves.
inline __m128i MixBytes(__m128i b, __m128i a, __m128i wbLo, __m128i wbHi, __m128i waLo, __m128i waHi) {
  // Interleaving with zero widens each byte to an unsigned 16-bit lane. That is wide enough for
  // the largest product, 255 * 255 = 65025, so the low half of the multiplication is the whole
  // product.
  const __m128i z = _mm_setzero_si128();
  const __m128i bl = _mm_unpacklo_epi8(b, z), bh = _mm_unpackhi_epi8(b, z);
  const __m128i al = _mm_unpacklo_epi8(a, z), ah = _mm_unpackhi_epi8(a, z);
  // For 200 at weight 128 the product is 25600; its high half after multiplying by 0x8081 is
  // 12850, and shifting right by 7 gives 100, as in the table. Each product is divided before the
  // addition, because dividing the sum once would round differently from the two table lookups.
  const __m128i lo = _mm_add_epi16(Div255(_mm_mullo_epi16(bl, wbLo)), Div255(_mm_mullo_epi16(al, waLo)));
  const __m128i hi = _mm_add_epi16(Div255(_mm_mullo_epi16(bh, wbHi)), Div255(_mm_mullo_epi16(ah, waHi)));
  // With weights that add up to 255 no lane exceeds 255, so the saturating pack only narrows and
  // never clips.
  return _mm_packus_epi16(lo, hi);
}

void CrossFadeSse2(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, int n, int level) {
  // A single level serves the whole row, so the same weight register is passed for the low and the
  // high half of each block.
  const __m128i wb = _mm_set1_epi16(static_cast<short>(level));
  const __m128i wa = _mm_set1_epi16(static_cast<short>(255 - level));
  int i = 0;
  // Runs only while a whole block remains, so no load or store reaches past n. Both sources are
  // loaded before the store, which lets d be the same row as a or b.
  for (; i + 16 <= n; i += 16) {
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), MixBytes(vb, va, wb, wb, wa, wa));
  }
  // The scalar kernel finishes the last 0 to 15 bytes. For n = 20 the loop handles 16 and this
  // call gets 4; with n = 0 neither does anything.
  CrossFadeScalar(d + i, a + i, b + i, n - i, level);
}

void CopyNonZeroSse2(std::uint8_t* d, const std::uint8_t* s, int n) {
  const __m128i z = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // The comparison gives 0xFF for each source byte that is zero, so `zero` marks the bytes where
    // the destination must survive.
    const __m128i zero = _mm_cmpeq_epi8(vs, z);
    const int bits = _mm_movemask_epi8(zero);
    // One bit per byte: all 16 set means nothing to copy, none set means a plain store that need
    // not read d. Only mixed blocks pay for the merge below.
    if (bits == 0xFFFF) continue;
    if (bits == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), vs);
      continue;
    }
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // Keeps d where the marker is 0xFF and takes s elsewhere. The whole register is written back,
    // so kept bytes are rewritten with their own value; another thread must not be changing them
    // meanwhile.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_and_si128(zero, vd), _mm_andnot_si128(zero, vs)));
  }
  CopyNonZeroScalar(d + i, s + i, n - i);
}

void FillWhereSse2(std::uint8_t* d, const std::uint8_t* m, int v, int n) {
  const __m128i z = _mm_setzero_si128();
  const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i zero = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)), z);
    const int bits = _mm_movemask_epi8(zero);
    // Only the empty block has a shortcut. A fully set block goes through the merge, which then
    // yields the fill value in every byte.
    if (bits == 0xFFFF) continue;
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_and_si128(zero, vd), _mm_andnot_si128(zero, vv)));
  }
  FillWhereScalar(d + i, m + i, v, n - i);
}

void AddSaturateSse2(std::uint8_t* d, const std::uint8_t* s, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // The unsigned saturating add stops at 255 in each byte, which is the scalar clamp without
    // widening.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(vd, vs));
  }
  AddSaturateScalar(d + i, s + i, n - i);
}

void BrightSse2(std::uint8_t* d, const std::uint8_t* s, int n, int level) {
  // The magnitude is at most 255, so it fits an unsigned byte, while the signed level would not.
  // The sign is kept out of the register and picks the operation in the loop; -255 becomes a
  // subtraction of 255.
  const __m128i lv = _mm_set1_epi8(static_cast<char>(level < 0 ? -level : level));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // Saturation replaces the two-sided clamp: 30 at level -50 stops at 0, and 230 at level 50
    // stops at 255. Just one side can be reached for a given sign.
    const __m128i r = level < 0 ? _mm_subs_epu8(vs, lv) : _mm_adds_epu8(vs, lv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
  }
  // The tail gets the original signed level, not the magnitude held in the register.
  BrightScalar(d + i, s + i, n - i, level);
}

void InvertSse2(std::uint8_t* d, int n) {
  // Flipping all eight bits equals 255 - v, because subtracting from all ones never borrows.
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_xor_si128(v, ones));
  }
  InvertScalar(d + i, n - i);
}

// Effective weights of 16 mask bytes at opacity alpha.
inline __m128i Weights(__m128i m, int alpha) {
  // At full opacity the mask bytes already are the weights. Returning early also avoids the
  // scaling below, which divides by 256 and would lower them.
  if (alpha == 255) return m;
  const __m128i z = _mm_setzero_si128();
  const __m128i va = _mm_set1_epi16(static_cast<short>(alpha));
  // Partial mask values are scaled by alpha / 256, rounded down: mask 128 at alpha 128 gives 16384
  // >> 8 = 64. These steps have to agree with EffectiveWeight, which the scalar kernel uses for
  // the row's tail, or a seam would show where the blocks end.
  const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(m, z), va), 8);
  const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(m, z), va), 8);
  const __m128i scaled = _mm_packus_epi16(lo, hi);
  // A mask byte of 255 must give alpha itself. Scaling would give 255 * 128 >> 8 = 127 at alpha
  // 128, so those bytes are replaced with alpha.
  const __m128i full = _mm_cmpeq_epi8(m, _mm_set1_epi8(static_cast<char>(0xFF)));
  return _mm_or_si128(_mm_and_si128(full, _mm_set1_epi8(static_cast<char>(alpha))), _mm_andnot_si128(full, scaled));
}

// --- SSSE3: the blend through the mask, 16 pixels (48 bytes) per step ------------------

// One byte per pixel for 16 pixels spread over those pixels' 48 bytes: out[k]
// holds bytes 16k..16k+15, byte j belonging to pixel j / 3.
__attribute__((target("ssse3"))) inline void SpreadPerPixel(__m128i v, __m128i out[3]) {
  // Sixteen is not a multiple of three, so two pixels straddle registers: pixel 5 has its first
  // byte here and two in out[1], and pixel 10 has two bytes in out[1] and one in out[2].
  out[0] = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5));
  out[1] = _mm_shuffle_epi8(v, _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10));
  out[2] = _mm_shuffle_epi8(v, _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15));
}

// The blend of 16 pixels at weights w where no mixing is needed: all clear
// leaves d alone, all opaque copies s. False when the pixels must be mixed.
inline bool BlendWithoutMixing(std::uint8_t* d, const std::uint8_t* s, __m128i w) {
  // The test is on the final weights, not the raw mask, so an opaque mask at a lower alpha is
  // still mixed.
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_setzero_si128())) == 0xFFFF) return true;
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_set1_epi8(static_cast<char>(0xFF)))) == 0xFFFF) {
    std::memmove(d, s, 48);  // a plane may be blended onto itself
    return true;
  }
  return false;
}

__attribute__((target("ssse3"))) void BlendSsse3(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int n,
                                                 int alpha) {
  const __m128i z = _mm_setzero_si128();
  // Used to form the destination weight 255 - w in 16-bit lanes, so each lane's pair of weights
  // adds up to 255.
  const __m128i c255 = _mm_set1_epi16(255);
  int i = 0;
  for (; i + 16 <= n; i += 16, d += 48, s += 48) {
    const __m128i w = Weights(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)), alpha);
    // The pointers advance in the loop header, so skipping the mixing still moves d and s on by 48
    // bytes.
    if (BlendWithoutMixing(d, s, w)) continue;
    __m128i ws[3];
    SpreadPerPixel(w, ws);
    // Each pass blends 16 of the block's 48 bytes. The weights were spread beforehand, so a
    // channel is mixed with its own pixel's weight even where a pixel crosses two registers.
    for (int k = 0; k < 3; ++k) {
      const __m128i wl = _mm_unpacklo_epi8(ws[k], z), wh = _mm_unpackhi_epi8(ws[k], z);
      const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
      const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k),
                       MixBytes(vs, vd, wl, wh, _mm_sub_epi16(c255, wl), _mm_sub_epi16(c255, wh)));
    }
  }
  // d and s have moved with the loop while m has not, so only the mask needs the offset i here.
  BlendScalar(d, s, m + i, n - i, alpha);
}

// The keyed copy, 16 pixels per step: compare every byte with the key's byte
// at its place, gather the three comparisons of each pixel into one byte per
// pixel, and spread that back over the pixel's three bytes.
__attribute__((target("ssse3"))) void KeyedCopySsse3(std::uint8_t* d, const std::uint8_t* s, int n) {
  // Key bytes at byte k of the 48-byte block: green (255) where k % 3 == 1.
  const __m128i key0 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
  // The pattern shifts from one register to the next because 16 % 3 is 1: byte 16 of the block is
  // a green byte, and byte 32 is a red one.
  const __m128i key1 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
  const __m128i key2 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
  // These three gather the first byte of every pixel: pixels 0 to 5 from the first register, 6 to
  // 10 from the second, 11 to 15 from the third. An index of -1 makes the shuffle write zero, so
  // the three partial results can be joined with OR.
  const __m128i c0a = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i c0b = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i c0c = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  // The same for each pixel's second byte. Pixel 5 now comes from the second register, as its
  // second byte is byte 16 of the block.
  const __m128i c1a = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i c1b = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i c1c = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  // The same for the third byte. Pixel 10 moves to the third register, as its third byte is byte
  // 32.
  const __m128i c2a = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i c2b = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i c2c = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  int i = 0;
  for (; i + 16 <= n; i += 16, d += 48, s += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i ea = _mm_cmpeq_epi8(a, key0), eb = _mm_cmpeq_epi8(b, key1), ec = _mm_cmpeq_epi8(c, key2);
    const __m128i ch0 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ea, c0a), _mm_shuffle_epi8(eb, c0b)), _mm_shuffle_epi8(ec, c0c));
    const __m128i ch1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ea, c1a), _mm_shuffle_epi8(eb, c1b)), _mm_shuffle_epi8(ec, c1c));
    const __m128i ch2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ea, c2a), _mm_shuffle_epi8(eb, c2b)), _mm_shuffle_epi8(ec, c2c));
    // A pixel is keyed only when all three channels match. For 0, 255, 7 the first two comparisons
    // are 0xFF and the third is 0, so the pixel is copied.
    const __m128i keyed = _mm_and_si128(_mm_and_si128(ch0, ch1), ch2);
    const int bits = _mm_movemask_epi8(keyed);
    // Testing one bit per pixel settles the common uniform blocks: all keyed leaves d untouched,
    // none keyed stores the source registers without reading d.
    if (bits == 0xFFFF) continue;
    if (bits == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), c);
      continue;
    }
    __m128i k[3];
    // Merging needs the decision at byte width, so a keyed pixel's 0xFF is repeated over its three
    // bytes. Using the raw comparisons instead would drop single channels that happen to equal the
    // key.
    SpreadPerPixel(keyed, k);
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16));
    const __m128i d2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_and_si128(k[0], d0), _mm_andnot_si128(k[0], a)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_and_si128(k[1], d1), _mm_andnot_si128(k[1], b)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_and_si128(k[2], d2), _mm_andnot_si128(k[2], c)));
  }
  KeyedCopyScalar(d, s, n - i);
}

// --- AVX2 --------------------------------------------------------------------------

__attribute__((target("avx2"))) inline __m256i Div255x(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// 16 bytes of b and a widened to 16-bit lanes: floor(b*wb/255) + floor(a*wa/255).
__attribute__((target("avx2"))) inline __m128i MixBytes16(__m128i b, __m128i a, __m256i wb, __m256i wa) {
  // The zero extension keeps all 16 bytes in order across the full register, unlike unpack, which
  // works within each 128-bit lane.
  const __m256i r = _mm256_add_epi16(Div255x(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(b), wb)),
                                     Div255x(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(a), wa)));
  // Splitting the result into its two halves and packing them as 128-bit registers keeps the byte
  // order; a 256-bit pack would work per lane and leave a gap in the middle.
  return _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
}

__attribute__((target("avx2"))) void BlendAvx2(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int n,
                                               int alpha) {
  const __m256i c255 = _mm256_set1_epi16(255);
  int i = 0;
  // The step stays at 16 pixels, as in the SSSE3 version. The gain is that 16 bytes are mixed in
  // one widened register rather than in two halves.
  for (; i + 16 <= n; i += 16, d += 48, s += 48) {
    const __m128i w = Weights(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)), alpha);
    if (BlendWithoutMixing(d, s, w)) continue;
    __m128i ws[3];
    SpreadPerPixel(w, ws);
    for (int k = 0; k < 3; ++k) {
      const __m256i wk = _mm256_cvtepu8_epi16(ws[k]);
      const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
      const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), MixBytes16(vs, vd, wk, _mm256_sub_epi16(c255, wk)));
    }
  }
  BlendScalar(d, s, m + i, n - i, alpha);
}

__attribute__((target("avx2"))) void CrossFadeAvx2(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b,
                                                   int n, int level) {
  // The weights sit in 16-bit lanes, ready to multiply the widened bytes in both halves of each
  // block.
  const __m256i wb = _mm256_set1_epi16(static_cast<short>(level));
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(255 - level));
  const __m256i z = _mm256_setzero_si256();
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i lo = _mm256_add_epi16(Div255x(_mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, z), wb)),
                                        Div255x(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, z), wa)));
    const __m256i hi = _mm256_add_epi16(Div255x(_mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, z), wb)),
                                        Div255x(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, z), wa)));
    // unpack and pack both work within 128-bit lanes, so the order survives.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  // The SSE2 version takes what is left, doing one more 16-byte block if it fits and passing the
  // rest to the scalar one: 60 bytes go as 32, 16 and 12.
  CrossFadeSse2(d + i, a + i, b + i, n - i, level);
}

__attribute__((target("avx2"))) void CopyNonZeroAvx2(std::uint8_t* d, const std::uint8_t* s, int n) {
  const __m256i z = _mm256_setzero_si256();
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i zero = _mm256_cmpeq_epi8(vs, z);
    // The move mask fills all 32 bits of an int and is negative when the top one is set; the cast
    // lets it be compared with the unsigned all-ones value.
    const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(zero));
    if (bits == 0xFFFFFFFFu) continue;
    if (bits == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), vs);
      continue;
    }
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    // The blend takes its second operand where the marker's top bit is set, so the argument order
    // matters: d is kept where the source byte is zero.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(vs, vd, zero));
  }
  CopyNonZeroSse2(d + i, s + i, n - i);
}

__attribute__((target("avx2"))) void FillWhereAvx2(std::uint8_t* d, const std::uint8_t* m, int v, int n) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i vv = _mm256_set1_epi8(static_cast<char>(v));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i zero = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i)), z);
    const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(zero));
    if (bits == 0xFFFFFFFFu) continue;
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    // Bytes whose mask is zero keep d and the others take the fill value.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(vv, vd, zero));
  }
  FillWhereSse2(d + i, m + i, v, n - i);
}

__attribute__((target("avx2"))) void AddSaturateAvx2(std::uint8_t* d, const std::uint8_t* s, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(vd, vs));
  }
  AddSaturateSse2(d + i, s + i, n - i);
}

__attribute__((target("avx2"))) void BrightAvx2(std::uint8_t* d, const std::uint8_t* s, int n, int level) {
  const __m256i lv = _mm256_set1_epi8(static_cast<char>(level < 0 ? -level : level));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), level < 0 ? _mm256_subs_epu8(vs, lv) : _mm256_adds_epu8(vs, lv));
  }
  BrightSse2(d + i, s + i, n - i, level);
}

// The initialisers go by position and must follow the member order of RowKernels. copyNonZero,
// addSaturate and keyedCopy share one signature, so swapping them would still compile. Blend and
// keyed copy stay scalar here because their vector forms rely on the SSSE3 byte shuffle.
constexpr RowKernels kSse2{BlendScalar, CrossFadeSse2, CopyNonZeroSse2, FillWhereSse2,
                           AddSaturateSse2, BrightSse2, InvertSse2, KeyedCopyScalar};
constexpr RowKernels kSsse3{BlendSsse3, CrossFadeSse2, CopyNonZeroSse2, FillWhereSse2,
                            AddSaturateSse2, BrightSse2, InvertSse2, KeyedCopySsse3};
// Operations without an AVX2 version reuse the lower level's, so a table may mix instruction sets
// as long as the processor check for its level covers them.
constexpr RowKernels kAvx2{BlendAvx2, CrossFadeAvx2, CopyNonZeroAvx2, FillWhereAvx2,
                           AddSaturateAvx2, BrightAvx2, InvertSse2, KeyedCopySsse3};
#endif

// Defined outside the processor condition, so it exists on every platform and can serve as the
// fallback.
constexpr RowKernels kScalar{BlendScalar, CrossFadeScalar, CopyNonZeroScalar, FillWhereScalar,
                             AddSaturateScalar, BrightScalar, InvertScalar, KeyedCopyScalar};

// Points to the constant tables and string literals of this source, so copies are cheap and
// nothing has to be freed.
struct Selected {
  const RowKernels* kernels;
  const char* name;
};

// Tests from the widest set down and returns at the first match, so the order of the checks is the
// order of preference. Other processor families go straight to the scalar table.
Selected SelectVector() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return {&kAvx2, "avx2"};
  if (__builtin_cpu_supports("ssse3")) return {&kSsse3, "ssse3"};
  if (__builtin_cpu_supports("sse2")) return {&kSse2, "sse2"};
#endif
  return {&kScalar, "scalar"};
}

const Selected& Best() {
  // The processor is queried once, on first use; the language makes this initialisation safe when
  // several threads arrive together.
  static const Selected best = SelectVector();
  return best;
}

// Null means no override. The pointer is borrowed, so a table set here must outlive its use.
std::atomic<const RowKernels*> g_forced{nullptr};

}  // namespace

// Fills `out` from the front and returns how many entries were written. The scalar table is not
// listed, so the result is 0 where no vector level is supported, and entries past the count are
// left untouched.
int AvailableKernelLevels(KernelLevel out[4]) {
  int n = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) out[n++] = {"avx2", &kAvx2};
  if (__builtin_cpu_supports("ssse3")) out[n++] = {"ssse3", &kSsse3};
  if (__builtin_cpu_supports("sse2")) out[n++] = {"sse2", &kSse2};
#endif
  (void)out;
  return n;
}

// The level is not checked against the processor, so it should be one that AvailableKernelLevels
// reported, or the scalar table. Rows already being drawn finish with the table they fetched.
void ForceKernelLevel(const RowKernels* level) { g_forced = level; }

const RowKernels& ScalarKernels() { return kScalar; }
const RowKernels& VectorKernels() {
  // Read once into a local, so the null test and the dereference see the same pointer even if
  // another thread resets the override in between.
  const RowKernels* forced = g_forced;
  return forced ? *forced : *Best().kernels;
}
// The vector switch is asked first: when it is off, the scalar table is used even if a level has
// been forced.
const RowKernels& Kernels() { return VectorPathsEnabled() ? VectorKernels() : kScalar; }
const char* VectorLevelName() { return VectorPathsEnabled() ? Best().name : "scalar"; }

}  // namespace orvik::gfx
