// LZSS with a 4096-byte ring: the decoder of every compressed asset.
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

#include <cstring>

#include "archive/archive.h"
#include "archive/lzss_internal.h"

namespace orvik {
namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;

}  // namespace

// The decoder works on the output itself instead of a ring: ring position p,
// with the write position at r, holds the output byte `distance` back, where
// distance = ((r - p - 1) mod 4096) + 1. Bytes before the start of the output
// are the ring's preset zeros. This saves the second store per byte and lets
// non-overlapping references go as one block copy.
namespace {

// Copies one reference item of `length` bytes from `distance` back. With
// `roomy`, up to 18 bytes past the item may be written (they are overwritten
// by the items that follow), which lets the common case be one fixed copy.
inline void CopyReference(std::uint8_t* out, std::size_t op, std::size_t distance, std::size_t length, bool roomy) {
  std::uint8_t* dst = out + op;
  if (distance > op) {
    // The reference starts in the preset zeros and may run on into the output.
    const std::size_t zeros = distance - op;
    std::size_t k = 0;
    for (; k < length && k < zeros; ++k) dst[k] = 0;
    for (; k < length; ++k) dst[k] = out[k - zeros];
  } else if (distance >= static_cast<std::size_t>(F) && roomy) {
    std::memcpy(dst, dst - distance, F);
  } else if (distance >= length) {
    std::memcpy(dst, dst - distance, length);
  } else {
    // Overlapping: the copy repeats the bytes it is writing.
    const std::uint8_t* src = dst - distance;
    for (std::size_t k = 0; k < length; ++k) dst[k] = src[k];
  }
}

inline std::size_t Distance(std::size_t op, unsigned position) {
  const unsigned r = static_cast<unsigned>((kLzssRingStart + op) & (N - 1));
  return ((r - position - 1) & (N - 1)) + 1;
}

// Whole groups while a full group cannot run past either end (17 bytes in
// plus 8 of slack for the literal copies, 144 out plus 18 of slack for the
// fixed-size reference copies): no bounds checks per item. Stops early, at a
// group boundary, once the output reaches `stopAt`.
void DecodeGroups(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in, std::size_t inLength,
                  std::size_t* ipInOut, std::size_t* opInOut, std::size_t stopAt) {
  constexpr std::size_t kGroupIn = 1 + 8 * 2 + 8, kGroupOut = 8 * F + F;
  std::size_t ip = *ipInOut, op = *opInOut;
  while (inLength - ip >= kGroupIn && outCapacity - op >= kGroupOut && op < stopAt) {
    unsigned flags = in[ip++];
    int remaining = 8;
    while (remaining > 0) {
      // A run of literals (flag bits 1) goes as one copy; flag bits past the
      // group are zero, so the run never passes it.
      const int run = __builtin_ctz(~flags);
      if (run > 0) {
        std::memcpy(out + op, in + ip, 8);
        op += run;
        ip += run;
        flags >>= run;
        remaining -= run;
        if (remaining <= 0) break;
      }
      const unsigned b0 = in[ip], b1 = in[ip + 1];
      ip += 2;
      const std::size_t length = (b1 & 0x0Fu) + 3;
      CopyReference(out, op, Distance(op, b0 | (b1 & 0xF0u) << 4), length, true);
      op += length;
      flags >>= 1;
      --remaining;
    }
  }
  *ipInOut = ip;
  *opInOut = op;
}

#if defined(__x86_64__)
#define ORVIK_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// Entry d (1..32) of the table spreads the d bytes a reference starts from
// over 32: byte i takes byte i mod d, which is what a byte-by-byte copy from
// d back produces; entry 32 is the plain copy every longer distance uses.
struct RepeatTable {
  alignas(32) std::uint8_t index[33][32];
};
constexpr RepeatTable MakeRepeatTable() {
  RepeatTable t{};
  for (int d = 1; d <= 32; ++d)
    for (int i = 0; i < 32; ++i) t.index[d][i] = static_cast<std::uint8_t>(i % d);
  return t;
}
constexpr RepeatTable kRepeat = MakeRepeatTable();

// Item offsets within a group's item bytes, by flag byte: the item k starts
// at at[2k], its second byte (a reference's) at at[2k + 1].
struct GroupItems {
  std::uint8_t at[256][16];
};
constexpr GroupItems MakeGroupItems() {
  GroupItems t{};
  for (int f = 0; f < 256; ++f)
    for (int k = 0, o = 0; k < 8; ++k) {
      t.at[f][2 * k] = static_cast<std::uint8_t>(o);
      t.at[f][2 * k + 1] = static_cast<std::uint8_t>(o + 1);
      o += (f >> k) & 1 ? 1 : 2;
    }
  return t;
}
constexpr GroupItems kGroupItems = MakeGroupItems();

// Whole groups in two passes over a batch of them, without a branch that
// depends on the data. The first pass works out every item of a group at
// once in vector lanes (where each item's bytes lie, its size, where its
// output starts, its distance) and keeps one copy per reference and per run
// of literals: a source, a destination and how the source's bytes spread
// (a reference reaching fewer than 32 bytes back repeats them). The second
// pass does the copies in order, 32 bytes each; what a copy writes past its
// item, the copies after it overwrite. Only while the output is at least a
// ring long, so that no reference reaches the preset zeros.
ORVIK_VBMI void DecodeGroupsVbmi(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in,
                                 std::size_t inLength, std::size_t* ipInOut, std::size_t* opInOut) {
  // A literal run's copy reads 32 bytes from its first byte; a copy writes 32.
  constexpr std::size_t kGroupIn = 1 + 8 * 2 + 32, kGroupOut = 8 * F + 32;
  constexpr int kBatch = 64;  // groups per batch
  alignas(64) const std::uint8_t* from[kBatch * 8];
  alignas(64) std::uint32_t to[kBatch * 8];
  alignas(64) std::uint32_t spread[kBatch * 8];  // byte offset of the spreading row in kRepeat
  std::size_t ip = *ipInOut, op = *opInOut;
  if (op < static_cast<std::size_t>(N)) return;
  const __m128i byteMask = _mm_set1_epi16(0xFF);
  bool more = true;
  while (more) {
    int copies = 0;
    for (int g = 0; g < kBatch; ++g) {
      if (inLength - ip < kGroupIn || outCapacity - op < kGroupOut) {
        more = false;
        break;
      }
      const unsigned flags = in[ip];
      const std::uint8_t* items = in + ip + 1;
      if (flags == 0xFF) {
        // Eight literals, common in busy pictures: one plain copy, without
        // working out the items.
        from[copies] = items;
        to[copies] = static_cast<std::uint32_t>(op);
        spread[copies] = 32 * 32;
        ++copies;
        op += 8;
        ip += 1 + 8;
        continue;
      }
      const __mmask8 literal = static_cast<__mmask8>(flags);
      const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGroupItems.at[flags]));
      // Lane k: the item's first byte and the one after it.
      const __m128i bytes = _mm_permutexvar_epi8(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(items)));
      const __m128i size = _mm_mask_mov_epi16(
          _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(bytes, 8), _mm_set1_epi16(0x0F)), _mm_set1_epi16(3)), literal,
          _mm_set1_epi16(1));
      __m128i end = _mm_add_epi16(size, _mm_slli_si128(size, 2));  // running sums of the sizes
      end = _mm_add_epi16(end, _mm_slli_si128(end, 4));
      end = _mm_add_epi16(end, _mm_slli_si128(end, 8));
      const __m128i start = _mm_sub_epi16(end, size);
      // distance = ((r - position - 1) mod 4096) + 1 with r the item's ring position
      const __m128i position = _mm_or_si128(_mm_and_si128(bytes, byteMask),
                                            _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi16(0xF00)));
      const __m128i ring = _mm_add_epi16(_mm_set1_epi16(static_cast<short>((kLzssRingStart + op) & (N - 1))), start);
      const __m128i distance = _mm_add_epi16(
          _mm_and_si128(_mm_sub_epi16(_mm_sub_epi16(ring, position), _mm_set1_epi16(1)), _mm_set1_epi16(N - 1)),
          _mm_set1_epi16(1));
      const __m512i here = _mm512_set1_epi64(reinterpret_cast<long long>(out + op));
      const __m512i reference = _mm512_add_epi64(here, _mm512_cvtepi16_epi64(_mm_sub_epi16(start, distance)));
      const __m512i literalAt = _mm512_add_epi64(_mm512_set1_epi64(reinterpret_cast<long long>(items)),
                                                 _mm512_cvtepu8_epi64(_mm_cvtepi16_epi8(_mm_and_si128(at, byteMask))));
      const __m256i destination =
          _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(op)), _mm256_cvtepu16_epi32(start));
      const __m256i row = _mm256_slli_epi32(
          _mm256_cvtepu16_epi32(_mm_mask_mov_epi16(_mm_min_epu16(distance, _mm_set1_epi16(32)), literal,
                                                   _mm_set1_epi16(32))),
          5);
      // One copy per reference and per run of literals (its first literal).
      const __mmask8 keep = static_cast<__mmask8>(~flags | ~(flags << 1) | 1);
      _mm512_storeu_si512(from + copies, _mm512_maskz_compress_epi64(keep, _mm512_mask_mov_epi64(reference, literal, literalAt)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + copies), _mm256_maskz_compress_epi32(keep, destination));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(spread + copies), _mm256_maskz_compress_epi32(keep, row));
      copies += __builtin_popcount(keep);
      op += static_cast<std::uint16_t>(_mm_extract_epi16(end, 7));
      ip += 1 + 16 - __builtin_popcount(flags);  // a literal takes one byte, a reference two
    }
    const auto* rows = reinterpret_cast<const std::uint8_t*>(kRepeat.index);
    for (int i = 0; i < copies; ++i) {
      const __m256i v = _mm256_permutexvar_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(rows + spread[i])),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[i])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + to[i]), v);
    }
  }
  *ipInOut = ip;
  *opInOut = op;
}

bool VbmiUsable() {
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  }();
  return usable;
}
#endif

}  // namespace

bool LzssVectorDecoderAvailable() {
#if defined(__x86_64__)
  return VbmiUsable();
#else
  return false;
#endif
}

int LzssDecode(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in, std::size_t inLength) {
  return LzssDecodeUsing(LzssDecoderPath::kBest, out, outCapacity, in, inLength);
}

int LzssDecodeUsing(LzssDecoderPath path, std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in,
                    std::size_t inLength) {
  std::size_t ip = 0;
  std::size_t op = 0;
#if defined(__x86_64__)
  if (path == LzssDecoderPath::kBest && VbmiUsable()) {
    // The first ring's worth may reach the preset zeros: the careful groups.
    DecodeGroups(out, outCapacity, in, inLength, &ip, &op, N);
    DecodeGroupsVbmi(out, outCapacity, in, inLength, &ip, &op);
  }
#else
  (void)path;
#endif
  DecodeGroups(out, outCapacity, in, inLength, &ip, &op, static_cast<std::size_t>(-1));

  // The tail, item by item with every check (this starts at a group boundary).
  unsigned flags = 0;
  while (ip < inLength) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      flags = in[ip++] | 0xFF00u;
      if (ip >= inLength) break;  // a last flag byte with no items: nothing more to decode
    }
    if (flags & 1) {
      if (op >= outCapacity) return -1;
      out[op++] = in[ip++];
      continue;
    }
    if (inLength - ip < 2) return -1;  // the stream ends inside a reference
    const unsigned b0 = in[ip], b1 = in[ip + 1];
    ip += 2;
    const std::size_t length = (b1 & 0x0Fu) + 3;
    if (length > outCapacity - op) return -1;
    CopyReference(out, op, Distance(op, b0 | (b1 & 0xF0u) << 4), length, false);
    op += length;
  }
  return static_cast<int>(op);
}

}  // namespace orvik
