// LZSS with a 4096-byte ring: the decoder of every compressed asset and the
// tree-searching encoder whose output the save files and the tools store.
#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/archive.h"

namespace orvik {
namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int kNil = N;  // "no node" in the trees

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

}  // namespace

// The decoder works on the output itself instead of a ring: ring position p,
// with the write position at r, holds the output byte `distance` back, where
// distance = ((r - p - 1) mod 4096) + 1. Bytes before the start of the output
// are the ring's preset zeros. This saves the second store per byte and lets
// references go as block copies.
int LzssDecode(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in, std::size_t inLength) {
  std::size_t ip = 0;
  std::size_t op = 0;
  // Whole groups while a full group cannot run past either end (17 bytes in
  // plus 8 of slack for the literal copies, 144 out plus 18 of slack for the
  // fixed-size reference copies): no bounds checks per item.
  constexpr std::size_t kGroupIn = 1 + 8 * 2 + 8, kGroupOut = 8 * F + F;
  while (inLength - ip >= kGroupIn && outCapacity - op >= kGroupOut) {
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

namespace {

// The encoder's ring (with 17 mirror bytes after its end) and the binary
// search trees over the strings in it, one tree per first byte.
struct LzssEncoderState {
  std::uint8_t text[N + F - 1];
  int lson[N + 1];
  int rson[N + 257];
  int dad[N + 1];
  int matchPosition;
  int matchLength;

  void InitTree() {
    for (int i = N + 1; i <= N + 256; ++i) rson[i] = kNil;
    for (int i = 0; i < N; ++i) dad[i] = kNil;
  }

  // Index of the first of bytes 1..17 where the strings at a and b differ, or F.
  static int FirstDifference(const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 1; i + 8 <= F; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return i + __builtin_ctzll(x ^ y) / 8;  // little-endian: lowest byte first
    }
    return a[F - 1] != b[F - 1] ? F - 1 : F;
  }

  void InsertNode(int r) {
    int cmp = 1;
    const std::uint8_t* key = &text[r];
    int p = N + 1 + key[0];
    rson[r] = lson[r] = kNil;
    matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != kNil) {
          p = rson[p];
        } else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != kNil) {
          p = lson[p];
        } else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      const int i = FirstDifference(key, &text[p]);
      // Past a full match the last comparison was of equal bytes.
      cmp = i < F ? key[i] - text[p + i] : 0;
      if (i > matchLength) {
        matchPosition = p;
        if ((matchLength = i) >= F) break;
      }
    }
    // A full-length match: the new string takes the old node's place.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p) {
      rson[dad[p]] = r;
    } else {
      lson[dad[p]] = r;
    }
    dad[p] = kNil;
  }

  // True when the trees hold exactly one node, `r`, under the root of byte
  // `b`, found by the last insertion as a full match of its predecessor, and
  // the whole ring (mirror included) is `b`: the steady state of a long run.
  bool SteadyRun(int r, std::uint8_t b) const {
    if (matchLength != F || matchPosition != ((r - 1) & (N - 1))) return false;
    if (dad[r] != N + 1 + b || lson[r] != kNil || rson[r] != kNil) return false;
    for (int k = 0; k < 256; ++k) {
      if (rson[N + 1 + k] != (k == b ? r : kNil)) return false;
    }
    for (int i = 0; i < N + F - 1; ++i) {
      if (text[i] != b) return false;
    }
    return true;
  }

  // What `count` rounds of the main loop leave behind in the steady state,
  // each a full-length match: the node moves from `from` to `to`, every
  // position passed is out of the trees, the ring is unchanged (the same
  // byte is written over itself).
  void AdvanceSteadyRun(int from, int to, std::size_t passed, std::uint8_t b) {
    const std::size_t distinct = passed < static_cast<std::size_t>(N) ? passed : N;
    for (std::size_t i = 0; i < distinct; ++i) {
      const int q = static_cast<int>((to - 1 - static_cast<int>(i)) & (N - 1));
      dad[q] = lson[q] = rson[q] = kNil;
    }
    (void)from;
    dad[to] = N + 1 + b;
    lson[to] = rson[to] = kNil;
    rson[N + 1 + b] = to;
    dad[kNil] = to;  // the classic replacement writes through the empty children
    matchPosition = (to - 1) & (N - 1);
    matchLength = F;
  }

  void DeleteNode(int p) {
    if (dad[p] == kNil) return;
    int q;
    if (rson[p] == kNil) {
      q = lson[p];
    } else if (lson[p] == kNil) {
      q = rson[p];
    } else {
      q = lson[p];
      if (rson[q] != kNil) {
        do {
          q = rson[q];
        } while (rson[q] != kNil);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p) {
      rson[dad[p]] = q;
    } else {
      lson[dad[p]] = q;
    }
    dad[p] = kNil;
  }
};

}  // namespace

int LzssEncode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outCapacity) {
  if (inLength == 0) return 0;
  // Value-initialised: ring, mirror and trees start entirely zero on every call.
  auto st = std::make_unique<LzssEncoderState>();
  st->InitTree();

  std::size_t ip = 0, op = 0;
  std::uint8_t code[17];
  code[0] = 0;
  int codeLength = 1;
  std::uint8_t mask = 1;
  int s = 0;
  int r = N - F;
  int len = 0;
  for (; len < F && ip < inLength; ++len) st->text[r + len] = in[ip++];
  for (int i = 1; i <= F; ++i) st->InsertNode(r - i);
  st->InsertNode(r);

  auto flush = [&]() {
    if (outCapacity - op < static_cast<std::size_t>(codeLength)) return false;
    std::memcpy(out + op, code, codeLength);
    op += codeLength;
    code[0] = 0;
    codeLength = 1;
    mask = 1;
    return true;
  };

  // The input byte repeated up to the last one read, and how often: records
  // are mostly long runs of zero bytes, which the steady-state path below
  // encodes without walking the trees byte by byte.
  std::uint8_t runByte = 0;
  std::size_t runLength = 0;

  do {
    if (st->matchLength > len) st->matchLength = len;
    if (runLength >= static_cast<std::size_t>(N + F) && len == F && inLength - ip >= static_cast<std::size_t>(F) &&
        st->SteadyRun(r, runByte)) {
      // Full-length matches, each the position just before, as long as the
      // input goes on with whole blocks of the same byte.
      std::size_t blocks = 0;
      while (inLength - ip - blocks * F >= static_cast<std::size_t>(F) &&
             std::all_of(in + ip + blocks * F, in + ip + (blocks + 1) * F, [&](std::uint8_t c) { return c == runByte; })) {
        ++blocks;
      }
      const int from = r;
      for (std::size_t k = 0; k < blocks; ++k) {
        const int position = (r - 1) & (N - 1);
        code[codeLength++] = static_cast<std::uint8_t>(position);
        code[codeLength++] = static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (F - (kLzssThreshold + 1)));
        mask = static_cast<std::uint8_t>(mask << 1);
        if (mask == 0 && !flush()) return -1;
        r = (r + F) & (N - 1);
        s = (s + F) & (N - 1);
      }
      if (blocks > 0) {
        ip += blocks * F;
        runLength += blocks * F;
        st->AdvanceSteadyRun(from, r, blocks * F, runByte);
        continue;
      }
    }
    if (st->matchLength <= kLzssThreshold) {
      st->matchLength = 1;
      code[0] |= mask;
      code[codeLength++] = st->text[r];
    } else {
      code[codeLength++] = static_cast<std::uint8_t>(st->matchPosition);
      code[codeLength++] = static_cast<std::uint8_t>(((st->matchPosition >> 4) & 0xF0) |
                                                     (st->matchLength - (kLzssThreshold + 1)));
    }
    mask = static_cast<std::uint8_t>(mask << 1);
    if (mask == 0 && !flush()) return -1;

    const int lastMatchLength = st->matchLength;
    int i = 0;
    for (; i < lastMatchLength && ip < inLength; ++i) {
      const std::uint8_t c = in[ip++];
      runLength = c == runByte ? runLength + 1 : 1;
      runByte = c;
      st->DeleteNode(s);
      st->text[s] = c;
      if (s < F - 1) st->text[s + N] = c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      st->InsertNode(r);
    }
    while (i++ < lastMatchLength) {
      st->DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) st->InsertNode(r);
    }
  } while (len > 0);

  if (codeLength > 1 && !flush()) return -1;
  return static_cast<int>(op);
}

}  // namespace orvik
