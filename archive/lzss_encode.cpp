// LZSS with a 4096-byte ring: the tree-searching encoder whose output the
// save files and the tools store.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/lzss_internal.h"
#include "platform/thread.h"

namespace orvik {
namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int kNil = N;  // "no node" in the trees

}  // namespace

namespace {

// The encoder's ring (with 17 mirror bytes after its end) and the binary
// search trees over the strings in it, one tree per first byte. Links are
// 16-bit and a node's two children sit side by side, so that the walk's
// working set stays within the first-level cache and the way down is an
// index, not a branch.
struct LzssEncoderState {
  // The walk also reads the first word of an empty child's "string" (at
  // kNil + 1, inside the mirror) before it knows it will not use it.
  std::uint8_t text[N + F - 1];
  std::uint16_t child[N + 257][2];  // [0] the left, [1] the right; the roots are N + 1 + byte, on the right
  std::uint16_t dad[N + 1];
  int matchPosition;
  int matchLength;
  // The last full-length match: the string at lastFullAt took the place of
  // the one at lastFullFrom (lastFullAt -1: none yet).
  int lastFullAt = -1;
  int lastFullFrom = 0;
  static constexpr int kGuessReach = 2 * F;

  void InitTree() {
    for (int i = N + 1; i <= N + 256; ++i) child[i][1] = kNil;
    for (int i = 0; i < N; ++i) dad[i] = kNil;
  }

  // Eight bytes of a string as a number that orders as the bytes do.
  static std::uint64_t Word(const std::uint8_t* at) {
    std::uint64_t v;
    std::memcpy(&v, at, 8);
    return __builtin_bswap64(v);  // the first byte highest
  }

  // The walk down goes without a branch on the way taken: at each node both
  // children and the first words of their strings are loaded while the node
  // itself is compared, and the comparison only picks one of them, so the
  // next step's loads need not wait for it.
  void InsertNode(int r) {
    const std::uint8_t* key = &text[r];
    // Where the last full-length match came from, as far on as this string
    // is: in repeated text it is very often this string again. A node with
    // the same 18 bytes is the one place the walk would end (the strings of
    // a tree differ), so the walk can be skipped.
    if (lastFullAt >= 0) {
      const int ahead = (r - lastFullAt) & (N - 1);
      const int guess = (lastFullFrom + ahead) & (N - 1);
      if (ahead <= kGuessReach && guess != r && dad[guess] != kNil && SameString(key, &text[guess])) {
        ReplaceNode(guess, r);
        return;
      }
    }
    const std::uint64_t key1 = Word(key + 1), key2 = Word(key + 9);
    int p = N + 1 + key[0];
    int way = 1;  // the first step goes to the root's right
    child[r][0] = child[r][1] = kNil;
    int length = 0, position = 0;
    int q = child[p][1];
    std::uint64_t word = Word(&text[q + 1]);
    while (q != kNil) {
      p = q;
      const int left = child[p][0], right = child[p][1];
      const std::uint64_t leftWord = Word(&text[left + 1]), rightWord = Word(&text[right + 1]);
      int i;
      if (word != key1) [[likely]] {
        i = 1 + __builtin_clzll(key1 ^ word) / 8;
        way = key1 > word;
      } else {
        const std::uint64_t t2 = Word(&text[p + 9]);
        if (t2 != key2) {
          i = 9 + __builtin_clzll(key2 ^ t2) / 8;
          way = key2 > t2;
        } else if (key[F - 1] != text[p + F - 1]) {
          i = F - 1;
          way = key[F - 1] > text[p + F - 1];
        } else {
          i = F;
        }
      }
      // The first node of the longest match is kept: a later one as long is not.
      position = i > length ? p : position;
      length = i > length ? i : length;
      if (i >= F) goto replace;
      q = way ? right : left;
      word = way ? rightWord : leftWord;
    }
    child[p][way] = static_cast<std::uint16_t>(r);
    dad[r] = static_cast<std::uint16_t>(p);
    matchLength = length;
    matchPosition = position;
    return;
  replace:
    ReplaceNode(p, r);
  }

  static bool SameString(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + 8, 8);
    std::memcpy(&b1, b + 8, 8);
    std::uint16_t a2, b2;
    std::memcpy(&a2, a + 16, 2);
    std::memcpy(&b2, b + 16, 2);
    return ((a0 ^ b0) | (a1 ^ b1) | static_cast<std::uint64_t>(a2 ^ b2)) == 0;
  }

  // A full-length match of node p: the new string r takes its place.
  void ReplaceNode(int p, int r) {
    matchLength = F;
    matchPosition = p;
    lastFullAt = r;
    lastFullFrom = p;
    dad[r] = dad[p];
    child[r][0] = child[p][0];
    child[r][1] = child[p][1];
    dad[child[p][0]] = static_cast<std::uint16_t>(r);
    dad[child[p][1]] = static_cast<std::uint16_t>(r);
    child[dad[p]][child[dad[p]][1] == p] = static_cast<std::uint16_t>(r);
    dad[p] = kNil;
  }

  // True when the trees hold exactly one node, `r`, under the root of byte
  // `b`, found by the last insertion as a full match of its predecessor, and
  // the whole ring (mirror included) is `b`: the steady state of a long run.
  bool SteadyRun(int r, std::uint8_t b) const {
    if (matchLength != F || matchPosition != ((r - 1) & (N - 1))) return false;
    if (dad[r] != N + 1 + b || child[r][0] != kNil || child[r][1] != kNil) return false;
    for (int k = 0; k < 256; ++k) {
      if (child[N + 1 + k][1] != (k == b ? r : kNil)) return false;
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
      dad[q] = child[q][0] = child[q][1] = kNil;
    }
    (void)from;
    dad[to] = N + 1 + b;
    child[to][0] = child[to][1] = kNil;
    child[N + 1 + b][1] = to;
    dad[kNil] = to;  // the classic replacement writes through the empty children
    matchPosition = (to - 1) & (N - 1);
    matchLength = F;
    lastFullAt = to;
    lastFullFrom = matchPosition;
  }

  void DeleteNode(int p) {
    if (dad[p] == kNil) return;
    int q;
    if (child[p][1] == kNil) {
      q = child[p][0];
    } else if (child[p][0] == kNil) {
      q = child[p][1];
    } else {
      q = child[p][0];
      if (child[q][1] != kNil) {
        do {
          q = child[q][1];
        } while (child[q][1] != kNil);
        child[dad[q]][1] = child[q][0];
        dad[child[q][0]] = dad[q];
        child[q][0] = child[p][0];
        dad[child[p][0]] = q;
      }
      child[q][1] = child[p][1];
      dad[child[p][1]] = q;
    }
    dad[q] = dad[p];
    if (child[dad[p]][1] == p) {
      child[dad[p]][1] = q;
    } else {
      child[dad[p]][0] = q;
    }
    dad[p] = kNil;
  }
};

}  // namespace

namespace {

// What one insertion found: the longest match and where it starts.
struct Match {
  std::uint16_t length;
  std::uint16_t position;
};

// The classic encoder's tree work on its own: every string enters the trees
// and leaves them in the same order whatever the coding steps are (the steps
// only group the bytes), so the work can be done first and the matches kept,
// one per insertion in order. With `owned`, only the strings whose first byte
// it marks are inserted (their trees are the only ones walked): the 256 trees
// never meet, so walkers owning different bytes may run at once, each over
// the whole input with trees of its own, and together they give every
// insertion's match. Each keeps its own matches, in order, in `matches`.
void WalkTrees(const std::uint8_t* in, std::size_t inLength, const bool* owned, std::vector<Match>* result) {
  // Value-initialised: ring, mirror and trees start entirely zero on every call.
  auto st = std::make_unique<LzssEncoderState>();
  st->InitTree();
  // Filled here and handed over at the end: the walkers' vectors sit side by
  // side, and every push_back on them would fight over one cache line.
  std::vector<Match> matches;
  matches.swap(*result);
  std::size_t ip = 0;
  int s = 0, r = N - F, len = 0;
  const auto insert = [&](int at) {
    if (owned && !owned[st->text[at]]) return;
    st->InsertNode(at);
    matches.push_back({static_cast<std::uint16_t>(st->matchLength), static_cast<std::uint16_t>(st->matchPosition)});
  };
  for (; len < F && ip < inLength; ++len) st->text[r + len] = in[ip++];
  for (int i = 1; i <= F; ++i) insert(r - i);
  insert(r);
  // Each further byte: the oldest string leaves (a string of another walker
  // is in none of this walker's trees: nothing to do), the byte takes its
  // place in the ring (and in the mirror), the newest string enters.
  while (ip < inLength) {
    const std::uint8_t c = in[ip++];
    st->DeleteNode(s);
    st->text[s] = c;
    if (s < F - 1) st->text[s + N] = c;
    s = (s + 1) & (N - 1);
    r = (r + 1) & (N - 1);
    insert(r);
  }
  // Past the input the last strings age out, entering while any bytes remain.
  while (len > 0) {
    st->DeleteNode(s);
    s = (s + 1) & (N - 1);
    r = (r + 1) & (N - 1);
    if (--len) insert(r);
  }
  matches.swap(*result);
}

// The classic encoder's own course on one thread: each coding step takes the
// match of the insertion just made.
int EncodeOnOneThread(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outCapacity) {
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

// Walkers for an input: one below a size where starting threads costs more
// than it saves, else a few.
int WalkersFor(std::size_t inLength) {
  constexpr std::size_t kThreadedFrom = 64 * 1024;
  constexpr int kMostWalkers = 8;
  if (inLength < kThreadedFrom) return 1;
  return static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMostWalkers));
}

}  // namespace

int LzssEncode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outCapacity) {
  return LzssEncodeUsing(WalkersFor(inLength), in, inLength, out, outCapacity);
}

int LzssEncodeUsing(int walkers, const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                    std::size_t outCapacity) {
  if (inLength == 0) return 0;
  walkers = std::clamp(walkers, 1, 16);
  // Which walker inserts the strings of each first byte: by how often the
  // byte occurs (most frequent first, each to the walker with the least so
  // far). The first strings start in the preset zeros.
  std::array<std::uint8_t, 256> owner{};
  std::vector<std::array<bool, 256>> owned(walkers, std::array<bool, 256>{});
  std::vector<std::size_t> loadOf(walkers, 0);  // strings each walker inserts, about
  if (walkers > 1) {
    std::array<std::size_t, 256> count{};
    count[0] = F;
    for (std::size_t i = 0; i < inLength; ++i) ++count[in[i]];
    std::array<int, 256> order;
    for (int v = 0; v < 256; ++v) order[v] = v;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
    for (int v : order) {
      const auto least = static_cast<int>(std::min_element(loadOf.begin(), loadOf.end()) - loadOf.begin());
      owned[least][v] = true;
      owner[v] = static_cast<std::uint8_t>(least);
      loadOf[least] += count[v];
    }
    // Each walker reads the whole input: with one byte nearly everywhere (a
    // record mostly of zeros) the others would only add their reading.
    constexpr double kLeastGain = 1.6;
    const std::size_t most = *std::max_element(loadOf.begin(), loadOf.end());
    if (static_cast<double>(inLength + F) < kLeastGain * static_cast<double>(most)) walkers = 1;
  }
  if (walkers == 1) return EncodeOnOneThread(in, inLength, out, outCapacity);
  std::vector<std::vector<Match>> matches(walkers);
  for (int w = 0; w < walkers; ++w) matches[w].reserve(loadOf[w] + F + 1);
  {
    std::vector<EngineThread> threads;
    for (int w = 1; w < walkers; ++w) {
      EngineThread t = StartThread("lzss", ThreadPriority::kNormal,
                                   [&, w] { WalkTrees(in, inLength, owned[w].data(), &matches[w]); });
      if (t.Valid()) {
        threads.push_back(std::move(t));
      } else {
        WalkTrees(in, inLength, owned[w].data(), &matches[w]);  // no thread to be had: walked here
      }
    }
    WalkTrees(in, inLength, owned[0].data(), &matches[0]);
    for (EngineThread& t : threads) t.Wait(-1);
  }

  // The coding steps, as the classic encoder takes them, each with the match
  // of the insertion made last before it. Insertion k of the string at input
  // position k - F (the first F start in the preset zeros) came from the
  // walker owning that string's first byte, in that walker's order.
  std::vector<std::size_t> taken(walkers, 0);
  std::size_t k = 0;
  Match last{};
  const auto inserted = [&] {
    const int w = owner[k < static_cast<std::size_t>(F) ? 0 : in[k - F]];
    last = matches[w][taken[w]++];
    ++k;
  };
  for (int i = 0; i <= F; ++i) inserted();
  std::size_t ip = 0, op = 0;
  std::uint8_t code[17];
  code[0] = 0;
  int codeLength = 1;
  std::uint8_t mask = 1;
  int len = static_cast<int>(std::min<std::size_t>(inLength, F));
  std::size_t read = static_cast<std::size_t>(len);  // input bytes taken into the ring
  const auto flush = [&]() {
    if (outCapacity - op < static_cast<std::size_t>(codeLength)) return false;
    std::memcpy(out + op, code, codeLength);
    op += codeLength;
    code[0] = 0;
    codeLength = 1;
    mask = 1;
    return true;
  };
  do {
    int length = std::min<int>(last.length, len);
    if (length <= kLzssThreshold) {
      length = 1;
      code[0] |= mask;
      code[codeLength++] = in[ip];  // the byte at the current position
    } else {
      code[codeLength++] = static_cast<std::uint8_t>(last.position);
      code[codeLength++] = static_cast<std::uint8_t>(((last.position >> 4) & 0xF0) | (length - (kLzssThreshold + 1)));
    }
    mask = static_cast<std::uint8_t>(mask << 1);
    if (mask == 0 && !flush()) return -1;
    ip += static_cast<std::size_t>(length);
    for (int i = 0; i < length; ++i) {
      if (read < inLength) {
        ++read;
        inserted();
      } else if (--len) {
        inserted();
      }
    }
  } while (len > 0);

  if (codeLength > 1 && !flush()) return -1;
  return static_cast<int>(op);
}

}  // namespace orvik
