// LZSS with a 4096-byte ring: the decoder of every compressed asset.
#include <cstring>

#include "archive/archive.h"
#include "archive/lzss_internal.h"
#include "core/x86_intrinsics.h"

namespace orvik {
namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;

// The decoder works on the output itself instead of a ring: ring position p,
// with the write position at r, holds the output byte `distance` back, where
// distance = ((r - p - 1) mod 4096) + 1. Bytes before the start of the output
// are the ring's preset zeros. This saves the second store per byte and lets
// non-overlapping references go as one block copy.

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
#define ORVIK_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))

// How a copy spreads the 32 bytes it reads over the 32 it writes. Row d - 1
// (d = 1..31) repeats the first d bytes, byte i taking byte i mod d, which is
// what a byte-by-byte copy from d back produces; row 31 is the plain copy of
// literals and of longer distances; row 32 takes the literals of three
// all-literal groups, skipping the two flag bytes between them.
constexpr int kPlainRow = 31 * 32, kThreeGroupsRow = 32 * 32;  // byte offsets
struct CopyRows {
  alignas(64) std::uint8_t index[33][32];
};
constexpr CopyRows MakeCopyRows() {
  CopyRows t{};
  for (int d = 1; d <= 32; ++d)
    for (int i = 0; i < 32; ++i) t.index[d - 1][i] = static_cast<std::uint8_t>(i % d);
  for (int i = 0; i < 32; ++i) t.index[32][i] = static_cast<std::uint8_t>(i + i / 8);
  return t;
}
constexpr CopyRows kCopyRows = MakeCopyRows();

// What a flag byte says about its group: item k's bytes start at at[2k] (a
// reference's second byte at at[2k + 1]), item k starts at byte literalAt[k]
// of the items, literalsBefore[k] literals come right before it in the
// group, and the items in `keep` start a copy: each reference and the first
// literal of each run.
struct alignas(64) GroupShape {
  std::uint8_t at[16];
  std::uint16_t literalAt[8];
  std::uint16_t literalsBefore[8];
  std::uint8_t keep, copies;
};
struct GroupShapes {
  GroupShape shape[256];
};
constexpr GroupShapes MakeGroupShapes() {
  GroupShapes t{};
  for (int f = 0; f < 256; ++f) {
    GroupShape& s = t.shape[f];
    int o = 0, run = 0;
    for (int k = 0; k < 8; ++k) {
      const bool literal = (f >> k) & 1;
      s.at[2 * k] = static_cast<std::uint8_t>(o);
      s.at[2 * k + 1] = static_cast<std::uint8_t>(o + 1);
      s.literalAt[k] = static_cast<std::uint16_t>(o);
      s.literalsBefore[k] = static_cast<std::uint16_t>(run);
      if (!literal || run == 0) s.keep = static_cast<std::uint8_t>(s.keep | 1u << k);
      run = literal ? run + 1 : 0;
      o += literal ? 1 : 2;
    }
    s.copies = static_cast<std::uint8_t>(__builtin_popcount(s.keep));
  }
  return t;
}
constexpr GroupShapes kGroupShapes = MakeGroupShapes();

// Two 16-byte rows as the low and high halves of one vector.
ORVIK_VBMI inline __m256i Both(const void* low, const void* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(static_cast<const __m128i*>(low))),
                                 _mm_load_si128(static_cast<const __m128i*>(high)), 1);
}

// Whole groups in two passes over a batch of them. The first pass works out
// the items of two groups at once in vector lanes (where each item's bytes
// lie, its size, where its output starts, its distance) and keeps one copy
// per reference and per run of literals: where it goes, where it comes from
// and how its bytes spread. The second pass does the copies in order, 32
// bytes each; what a copy writes past its item, the copies after it
// overwrite. All-literal groups, common in busy pictures, skip the lanes, and
// three in a row go as one copy. The batch's input is mirrored just past its
// output, so that every copy reads at a 16-bit offset from the batch's start
// in one buffer. Only while the output is at least a ring long, so that no
// reference reaches the preset zeros.
ORVIK_VBMI void DecodeGroupsVbmi(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in,
                                 std::size_t inLength, std::size_t* ipInOut, std::size_t* opInOut) {
  constexpr int kBatch = 32;  // groups per batch; the last step may take two more
  constexpr std::size_t kGroupIn = 1 + 8 * 2, kGroupOut = 8 * F;
  constexpr std::size_t kBatchIn = (kBatch + 2) * kGroupIn + 32;  // a step reads up to 32 bytes past its group
  constexpr std::size_t kMirror = (kBatch + 2) * kGroupOut + 32;  // a copy writes 32 bytes
  constexpr std::size_t kRoom = kMirror + kBatchIn + 32;           // a literal copy reads 32
  constexpr int kMaxCopies = (kBatch + 2) * 8 + 16;                 // lanes are stored 16 at a time
  alignas(64) std::uint16_t copyTo[kMaxCopies];
  alignas(64) std::int16_t copyFrom[kMaxCopies];
  alignas(64) std::uint16_t copyRow[kMaxCopies];
  static_assert(kRoom < 32768, "copy offsets are 16-bit");
  std::size_t ip = *ipInOut, op = *opInOut;
  if (op < static_cast<std::size_t>(N)) return;
  const auto* rows = reinterpret_cast<const std::uint8_t*>(kCopyRows.index);
  const __m256i lastOfFirstGroup = _mm256_set1_epi16(7);
  const __m256i previousLane = _mm256_set_epi16(14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0);
  const __m256i one = _mm256_set1_epi16(1);
  while (inLength - ip >= kBatchIn && outCapacity - op >= kRoom) {
    int copies = 0;
    const std::size_t op0 = op, ip0 = ip;
    std::uint8_t* const base = out + op0;
    std::uint8_t* const mirror = base + kMirror;  // mirror[i]: in[ip0 + i]
    for (int g = 0; g < kBatch;) {
      const unsigned flags = in[ip];
      const __m128i items = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + ip + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mirror + (ip + 1 - ip0)), items);
      const auto literalsFrom = static_cast<std::int16_t>(kMirror + ip + 1 - ip0);
      if (flags == 0xFF) {
        copyTo[copies] = static_cast<std::uint16_t>(op - op0);
        copyFrom[copies] = literalsFrom;
        if (in[ip + 9] == 0xFF && in[ip + 18] == 0xFF) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(mirror + (ip + 1 - ip0)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + ip + 1)));
          copyRow[copies++] = kThreeGroupsRow;
          op += 3 * 8;
          ip += 3 * 9;
          g += 3;
        } else {
          copyRow[copies++] = kPlainRow;
          op += 8;
          ip += 9;
          ++g;
        }
        continue;
      }
      // This group in the low lanes, the next one in the high lanes.
      const std::size_t ip1 = ip + kGroupIn - __builtin_popcount(flags);
      const unsigned flags1 = in[ip1];
      const __m128i items1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + ip1 + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mirror + (ip1 + 1 - ip0)), items1);
      const GroupShape& s0 = kGroupShapes.shape[flags];
      const GroupShape& s1 = kGroupShapes.shape[flags1];
      const auto literal = static_cast<__mmask16>(flags | flags1 << 8);
      const auto reference = static_cast<__mmask16>(~literal);
      // Lane k: the item's first byte and the one after it.
      const __m256i bytes =
          _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(items), items1, 1), Both(s0.at, s1.at));
      const __m256i size = _mm256_mask_mov_epi16(
          _mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi16(bytes, 8), _mm256_set1_epi16(0x0F)),
                           _mm256_set1_epi16(kLzssThreshold + 1)),
          literal, one);
      __m256i end = _mm256_add_epi16(size, _mm256_slli_si256(size, 2));  // running sums of the sizes in each group
      end = _mm256_add_epi16(end, _mm256_slli_si256(end, 4));
      end = _mm256_add_epi16(end, _mm256_slli_si256(end, 8));
      end = _mm256_mask_add_epi16(end, 0xFF00, end, _mm256_permutexvar_epi16(lastOfFirstGroup, end));
      const __m256i start = _mm256_sub_epi16(end, size);
      const __m256i position =
          _mm256_ternarylogic_epi32(bytes, _mm256_srli_epi16(bytes, 4), _mm256_set1_epi16(0x00FF), 0xE4);
      // distance - 1 = (r - position - 1) mod 4096, r the item's ring position
      const __m256i before = _mm256_and_si256(
          _mm256_sub_epi16(
              _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>((kLzssRingStart - 1 + op) & (N - 1))), start),
              position),
          _mm256_set1_epi16(N - 1));
      const __m256i distance = _mm256_add_epi16(before, one);
      const __m256i destination = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(op - op0)), start);
      // Where each item's first byte lies in the mirror.
      const __m256i itemAt = Both(s0.literalAt, s1.literalAt);
      const __m256i literalAt = _mm256_add_epi16(
          _mm256_mask_add_epi16(itemAt, 0xFF00, itemAt, _mm256_set1_epi16(static_cast<short>(ip1 - ip))),
          _mm256_set1_epi16(literalsFrom));
      // A reference repeating fewer than 32 bytes reads what the copies just
      // wrote and so waits for their stores. Where those bytes are a run of
      // literals, or the previous item's when that is a plain copy, it reads
      // them where those came from instead.
      const __mmask16 repeating = _mm256_mask_cmplt_epu16_mask(reference, before, _mm256_set1_epi16(31));
      const __m256i previousBefore = _mm256_permutexvar_epi16(previousLane, before);
      const __mmask16 afterCopy = _mm256_mask_cmpgt_epu16_mask(
          _mm256_mask_cmpge_epu16_mask(repeating & static_cast<__mmask16>(reference << 1), previousBefore,
                                       _mm256_set1_epi16(31)),
          _mm256_permutexvar_epi16(previousLane, size), before);
      const __mmask16 afterLiterals =
          _mm256_mask_cmplt_epu16_mask(repeating, before, Both(s0.literalsBefore, s1.literalsBefore));
      __m256i source = _mm256_sub_epi16(destination, distance);
      source = _mm256_mask_sub_epi16(source, afterCopy, source, _mm256_add_epi16(previousBefore, one));
      source = _mm256_mask_mov_epi16(source, literal, literalAt);
      source = _mm256_mask_sub_epi16(source, afterLiterals, literalAt, distance);
      const __m256i row = _mm256_slli_epi16(
          _mm256_mask_mov_epi16(_mm256_min_epu16(before, _mm256_set1_epi16(31)), literal, _mm256_set1_epi16(31)), 5);
      const auto keep = static_cast<__mmask16>(s0.keep | s1.keep << 8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copyTo + copies), _mm256_maskz_compress_epi16(keep, destination));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copyFrom + copies), _mm256_maskz_compress_epi16(keep, source));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copyRow + copies), _mm256_maskz_compress_epi16(keep, row));
      copies += s0.copies + s1.copies;
      op += static_cast<std::uint16_t>(_mm_extract_epi16(_mm256_extracti128_si256(end, 1), 7));
      ip = ip1 + kGroupIn - __builtin_popcount(flags1);
      g += 2;
    }
    for (int i = 0; i < copies; ++i) {
      const __m256i v = _mm256_permutexvar_epi8(
          _mm256_load_si256(reinterpret_cast<const __m256i*>(rows + copyRow[i])),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + copyFrom[i])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(base + copyTo[i]), v);
    }
  }
  *ipInOut = ip;
  *opInOut = op;
}

#define ORVIK_AVX2 __attribute__((target("avx2,bmi,popcnt")))

// Byte shuffles that gather the 16-bit lanes a flag byte keeps (GroupShape)
// to the front, for processors without a compress instruction.
struct KeepShuffles {
  alignas(16) std::uint8_t index[256][16];
};
constexpr KeepShuffles MakeKeepShuffles() {
  KeepShuffles t{};
  for (int f = 0; f < 256; ++f) {
    const unsigned keep = kGroupShapes.shape[f].keep;
    int n = 0;
    for (int k = 0; k < 8; ++k)
      if ((keep >> k) & 1) {
        t.index[f][2 * n] = static_cast<std::uint8_t>(2 * k);
        t.index[f][2 * n + 1] = static_cast<std::uint8_t>(2 * k + 1);
        ++n;
      }
    for (int b = 2 * n; b < 16; ++b) t.index[f][b] = 0x80;  // zero
  }
  return t;
}
constexpr KeepShuffles kKeepShuffles = MakeKeepShuffles();

// How an AVX2 copy spreads its 32 bytes: first the 4-byte quarters across
// the halves, then the bytes within each half. Up to 16 bytes repeated: the
// first 16 in both halves, then byte i takes byte i mod d; otherwise the
// bytes stay where they are.
struct Avx2Spread {
  alignas(32) std::uint32_t quarters[8];
  alignas(32) std::uint8_t bytes[32];
};
struct Avx2Spreads {
  Avx2Spread row[32];
};
constexpr Avx2Spreads MakeAvx2Spreads() {
  Avx2Spreads t{};
  for (int r = 0; r < 32; ++r) {
    const int d = r + 1;
    for (int q = 0; q < 8; ++q) t.row[r].quarters[q] = static_cast<std::uint32_t>(d <= 16 ? q % 4 : q);
    for (int i = 0; i < 32; ++i) t.row[r].bytes[i] = static_cast<std::uint8_t>(d <= 16 ? i % d : i % 16);
  }
  return t;
}
constexpr Avx2Spreads kAvx2Spreads = MakeAvx2Spreads();

// The same two passes with AVX2: one group at a time in the lanes, the kept
// lanes gathered by a byte shuffle, and each copy spread by two shuffles,
// since AVX2 has no byte shuffle across the halves of a vector. A reference
// no longer than its distance reads nothing it writes and goes as a plain
// copy, which leaves to a branch of its own only 18 bytes repeating 17.
// All-literal groups leave their literals side by side past the mirror, four
// groups to a copy. Only while the output is a ring and a bit long: that
// branch also reads its distance before its source.
ORVIK_AVX2 void DecodeGroupsAvx2(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in,
                                 std::size_t inLength, std::size_t* ipInOut, std::size_t* opInOut) {
  constexpr int kBatch = 32;  // groups per batch
  constexpr std::size_t kGroupIn = 1 + 8 * 2, kGroupOut = 8 * F;
  constexpr std::size_t kBatchIn = kBatch * kGroupIn + 16;   // a group's items are read 16 bytes at a time
  constexpr std::size_t kMirror = kBatch * kGroupOut + 32;  // a copy writes 32 bytes
  constexpr std::size_t kLiterals = kMirror + kBatchIn;       // the all-literal groups' literals
  constexpr std::size_t kRoom = kLiterals + kBatch * 8 + 16 + 32;
  constexpr int kMaxCopies = kBatch * 8 + 8;
  alignas(64) std::uint16_t copyTo[kMaxCopies];
  alignas(64) std::int16_t copyFrom[kMaxCopies];
  alignas(64) std::uint16_t copyRow[kMaxCopies];
  static_assert(kRoom < 32768, "copy offsets are 16-bit");
  std::size_t ip = *ipInOut, op = *opInOut;
  if (op < static_cast<std::size_t>(N) + 32) return;
  const __m128i laneBits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  const __m128i one = _mm_set1_epi16(1);
  const __m256i byteIndex = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                             21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  while (inLength - ip >= kBatchIn && outCapacity - op >= kRoom) {
    int copies = 0;
    const std::size_t op0 = op, ip0 = ip;
    std::uint8_t* const base = out + op0;
    std::uint8_t* const mirror = base + kMirror;  // mirror[i]: in[ip0 + i]
    std::size_t literalsAt = kLiterals;
    std::size_t literalRunEnd = 0;  // where the last all-literal copy's 32 bytes end
    for (int g = 0; g < kBatch; ++g) {
      const unsigned flags = in[ip];
      const __m128i items = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + ip + 1));
      const std::size_t at = op - op0;
      if (flags == 0xFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(base + literalsAt), items);
        if (at >= literalRunEnd) {
          copyTo[copies] = static_cast<std::uint16_t>(at);
          copyFrom[copies] = static_cast<std::int16_t>(literalsAt);
          copyRow[copies++] = kPlainRow;
          literalRunEnd = at + 32;
        }
        literalsAt += 8;
        op += 8;
        ip += 9;
        continue;
      }
      literalRunEnd = 0;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mirror + (ip + 1 - ip0)), items);
      const GroupShape& s = kGroupShapes.shape[flags];
      const __m128i literal =
          _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<short>(flags)), laneBits), laneBits);
      const __m128i bytes = _mm_shuffle_epi8(items, _mm_load_si128(reinterpret_cast<const __m128i*>(s.at)));
      const __m128i size = _mm_blendv_epi8(
          _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(bytes, 8), _mm_set1_epi16(0x0F)),
                        _mm_set1_epi16(kLzssThreshold + 1)),
          one, literal);
      __m128i end = _mm_add_epi16(size, _mm_slli_si128(size, 2));  // running sums of the sizes
      end = _mm_add_epi16(end, _mm_slli_si128(end, 4));
      end = _mm_add_epi16(end, _mm_slli_si128(end, 8));
      const __m128i start = _mm_sub_epi16(end, size);
      const __m128i position = _mm_or_si128(_mm_and_si128(bytes, _mm_set1_epi16(0x00FF)),
                                            _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi16(0x0F00)));
      // distance - 1 = (r - position - 1) mod 4096, r the item's ring position
      const __m128i before = _mm_and_si128(
          _mm_sub_epi16(_mm_add_epi16(_mm_set1_epi16(static_cast<short>((kLzssRingStart - 1 + op) & (N - 1))), start),
                        position),
          _mm_set1_epi16(N - 1));
      const __m128i distance = _mm_add_epi16(before, one);
      const __m128i destination = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(at)), start);
      const __m128i literalAt = _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(s.literalAt)),
                                              _mm_set1_epi16(static_cast<short>(kMirror + ip + 1 - ip0)));
      // As in the AVX-512 decoder: short repeats read their bytes where
      // those came from when that is a run of literals or a plain copy.
      const __m128i repeating = _mm_andnot_si128(literal, _mm_cmpgt_epi16(_mm_set1_epi16(31), before));
      const __m128i previousBefore = _mm_slli_si128(before, 2);
      const __m128i afterCopy = _mm_and_si128(
          _mm_andnot_si128(_mm_slli_si128(literal, 2), repeating),
          _mm_and_si128(_mm_cmpgt_epi16(previousBefore, _mm_set1_epi16(30)), _mm_cmpgt_epi16(_mm_slli_si128(size, 2), before)));
      const __m128i afterLiterals = _mm_and_si128(
          repeating, _mm_cmpgt_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(s.literalsBefore)), before));
      __m128i source = _mm_sub_epi16(destination, distance);
      source = _mm_blendv_epi8(source, _mm_sub_epi16(source, _mm_add_epi16(previousBefore, one)), afterCopy);
      source = _mm_blendv_epi8(source, literalAt, literal);
      source = _mm_blendv_epi8(source, _mm_sub_epi16(literalAt, distance), afterLiterals);
      const __m128i row = _mm_blendv_epi8(_mm_set1_epi16(kPlainRow), _mm_slli_epi16(before, 5),
                                          _mm_and_si128(repeating, _mm_cmpgt_epi16(size, distance)));
      const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kKeepShuffles.index[flags]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(copyTo + copies), _mm_shuffle_epi8(destination, keep));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(copyFrom + copies), _mm_shuffle_epi8(source, keep));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(copyRow + copies), _mm_shuffle_epi8(row, keep));
      copies += s.copies;
      op += static_cast<std::uint16_t>(_mm_extract_epi16(end, 7));
      ip += kGroupIn - __builtin_popcount(flags);
    }
    for (int i = 0; i < copies; ++i) {
      const unsigned row = copyRow[i];
      const std::uint8_t* from = base + copyFrom[i];
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      __m256i v;
      if (row >= 16 * 32 && row < kPlainRow) [[unlikely]] {
        // 17 to 31 repeated (only 17 bytes of a reference of 18): byte
        // i >= d is byte i - d, which lies d before.
        const int d = static_cast<int>(row / 32) + 1;
        v = _mm256_blendv_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from - d)),
                               _mm256_cmpgt_epi8(byteIndex, _mm256_set1_epi8(static_cast<char>(d - 1))));
      } else {
        const Avx2Spread& spread = kAvx2Spreads.row[row / 32];
        v = _mm256_shuffle_epi8(
            _mm256_permutevar8x32_epi32(bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(spread.quarters))),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(spread.bytes)));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(base + copyTo[i]), v);
    }
  }
  *ipInOut = ip;
  *opInOut = op;
}

bool Avx2Usable() {
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  }();
  return usable;
}

bool VbmiUsable() {
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2");
  }();
  return usable;
}
#endif

}  // namespace

bool LzssDecoderPathAvailable(LzssDecoderPath path) {
  switch (path) {
    case LzssDecoderPath::kVbmi:
#if defined(__x86_64__)
      return VbmiUsable();
#else
      return false;
#endif
    case LzssDecoderPath::kAvx2:
#if defined(__x86_64__)
      return Avx2Usable();
#else
      return false;
#endif
    case LzssDecoderPath::kBest:
    case LzssDecoderPath::kPortable:
      return true;
  }
  return false;
}

int LzssDecode(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in, std::size_t inLength) {
  return LzssDecodeUsing(LzssDecoderPath::kBest, out, outCapacity, in, inLength);
}

int LzssDecodeUsing(LzssDecoderPath path, std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in,
                    std::size_t inLength) {
  std::size_t ip = 0;
  std::size_t op = 0;
#if defined(__x86_64__)
  if (path == LzssDecoderPath::kBest) path = VbmiUsable() ? LzssDecoderPath::kVbmi : LzssDecoderPath::kAvx2;
  if (path == LzssDecoderPath::kVbmi && VbmiUsable()) {
    // The first ring's worth may reach the preset zeros: the careful groups.
    DecodeGroups(out, outCapacity, in, inLength, &ip, &op, N);
    DecodeGroupsVbmi(out, outCapacity, in, inLength, &ip, &op);
  } else if (path == LzssDecoderPath::kAvx2 && Avx2Usable()) {
    DecodeGroups(out, outCapacity, in, inLength, &ip, &op, N + 32);
    DecodeGroupsAvx2(out, outCapacity, in, inLength, &ip, &op);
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
