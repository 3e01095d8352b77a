// LZSS with a 4096-byte ring: the tree-searching encoder whose output the
// save files and the tools store.
//
// A small input is encoded the classic way on the calling thread. A large
// one has its tree work shared among walker threads, each owning the trees
// of some first bytes, while the calling thread takes the coding steps right
// behind them with the matches they found.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/lzss_internal.h"
#include "platform/thread.h"

namespace orvik {
namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;

// The encoder's ring (with 17 mirror bytes after its end) and the binary
// search trees over the strings in it, one tree per first byte. A string's
// node is its place in the ring. Links are 16-bit and a node's two children
// sit side by side, so that the walk's working set stays within the
// first-level cache and the way down is an index, not a branch. The classic
// ring has N places; a walker's ring has more (see WalkTrees), the trees
// never holding more than the N - F + 1 strings of the classic ring.
template <int Slots>
struct LzssTrees {
  static constexpr int kNil = Slots;  // "no node"

  // The walk also reads the first word of an empty child's "string" (at
  // kNil + 1, inside the mirror) before it knows it will not use it.
  std::uint8_t text[Slots + F - 1];
  std::uint16_t child[Slots + 257][2];  // [0] the left, [1] the right; the roots are Slots + 1 + byte, on the right
  std::uint16_t dad[Slots + 1];
  int matchPosition;
  int matchLength;
  // The last full-length match: the string at lastFullAt took the place of
  // the one at lastFullFrom (lastFullAt -1: none yet).
  int lastFullAt = -1;
  int lastFullFrom = 0;
  static constexpr int kGuessReach = 2 * F;

  void InitTree() {
    for (int i = Slots + 1; i <= Slots + 256; ++i) child[i][1] = kNil;
    for (int i = 0; i < Slots; ++i) dad[i] = kNil;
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
      const int ahead = (r - lastFullAt) & (Slots - 1);
      const int guess = (lastFullFrom + ahead) & (Slots - 1);
      if (ahead <= kGuessReach && guess != r && dad[guess] != kNil && SameString(key, &text[guess])) {
        ReplaceNode(guess, r);
        return;
      }
    }
    const std::uint64_t key1 = Word(key + 1), key2 = Word(key + 9);
    int p = Slots + 1 + key[0];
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
    if (matchLength != F || matchPosition != ((r - 1) & (Slots - 1))) return false;
    if (dad[r] != Slots + 1 + b || child[r][0] != kNil || child[r][1] != kNil) return false;
    for (int k = 0; k < 256; ++k) {
      if (child[Slots + 1 + k][1] != (k == b ? r : kNil)) return false;
    }
    for (int i = 0; i < Slots + F - 1; ++i) {
      if (text[i] != b) return false;
    }
    return true;
  }

  // What `count` rounds of the main loop leave behind in the steady state,
  // each a full-length match: the node moves from `from` to `to`, every
  // position passed is out of the trees, the ring is unchanged (the same
  // byte is written over itself).
  void AdvanceSteadyRun(int from, int to, std::size_t passed, std::uint8_t b) {
    const std::size_t distinct = passed < static_cast<std::size_t>(Slots) ? passed : Slots;
    for (std::size_t i = 0; i < distinct; ++i) {
      const int q = static_cast<int>((to - 1 - static_cast<int>(i)) & (Slots - 1));
      dad[q] = child[q][0] = child[q][1] = kNil;
    }
    (void)from;
    dad[to] = Slots + 1 + b;
    child[to][0] = child[to][1] = kNil;
    child[Slots + 1 + b][1] = to;
    dad[kNil] = to;  // the classic replacement writes through the empty children
    matchPosition = (to - 1) & (Slots - 1);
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

// What one insertion found: the longest match and where it starts.
struct Match {
  std::uint16_t length;
  std::uint16_t position;
};

// A walker's ring: twice the classic one, so that the bytes ahead can be
// copied in whole blocks without overwriting a string still in its trees.
constexpr int kWalkerSlots = 2 * N;

// What a walker thread keeps from call to call (grown, never shrunk).
struct WalkerWork {
  LzssTrees<kWalkerSlots> trees;
  std::vector<std::uint64_t> mine;  // bit i % 64 of word i / 64: the string at input position i is this walker's
  std::vector<Match> matches;       // the matches of this walker's strings in the input, in input order
};

// How far the walkers have gone, chunk of input by chunk, so that the coding
// steps can follow right behind them: a chunk's count reaches the number of
// walkers once each has entered all its strings there.
class WalkProgress {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 14;

  WalkProgress(std::size_t inLength, int walkers)
      : walkers_(walkers), passed_((inLength + kChunk - 1) / kChunk) {}
  std::size_t Chunks() const { return passed_.size(); }

  // A walker: chunks `from` up to `end` are behind it.
  void Pass(std::size_t from, std::size_t end) {
    for (std::size_t c = from; c < end; ++c) {
      if (passed_[c].fetch_add(1, std::memory_order_release) + 1 == walkers_) passed_[c].notify_one();
    }
  }
  // The coding steps: waits until every walker is past the chunk of
  // `position`, and gives the chunk's end.
  std::size_t WaitFor(std::size_t position) {
    const std::size_t c = position / kChunk;
    for (int n; (n = passed_[c].load(std::memory_order_acquire)) != walkers_;) passed_[c].wait(n);
    return (c + 1) * kChunk;
  }

 private:
  const int walkers_;
  std::vector<std::atomic<int>> passed_;
};

// The set bits of a row of words, lowest first.
class BitCursor {
 public:
  static constexpr std::ptrdiff_t kNone = PTRDIFF_MAX;
  BitCursor(const std::uint64_t* words, std::size_t count)
      : words_(words), count_(count), bits_(count > 0 ? words[0] : 0) {}
  std::ptrdiff_t Next() {
    while (bits_ == 0) {
      if (++word_ >= count_) return kNone;
      bits_ = words_[word_];
    }
    const int bit = __builtin_ctzll(bits_);
    bits_ &= bits_ - 1;
    return static_cast<std::ptrdiff_t>(word_ * 64 + static_cast<std::size_t>(bit));
  }

 private:
  const std::uint64_t* words_;
  std::size_t count_;
  std::size_t word_ = 0;
  std::uint64_t bits_;
};

// Marks the strings whose first byte `owned` holds, input position by input
// position; `mine` has room for inLength bits.
void MarkStrings(const std::uint8_t* in, std::size_t inLength, const bool* owned, std::uint64_t* mine) {
  std::size_t i = 0;
  for (; i + 64 <= inLength; i += 64) {
    // Eight bits at a time, each at a fixed place.
    std::uint64_t bits = 0;
    for (int k = 0; k < 64; k += 8) {
      const std::uint8_t* b = in + i + k;
      const unsigned byte = owned[b[0]] | owned[b[1]] << 1 | owned[b[2]] << 2 | owned[b[3]] << 3 | owned[b[4]] << 4 |
                            owned[b[5]] << 5 | owned[b[6]] << 6 | owned[b[7]] << 7;
      bits |= std::uint64_t{byte} << k;
    }
    mine[i / 64] = bits;
  }
  if (i < inLength) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; i + k < inLength; ++k) bits |= std::uint64_t{owned[in[i + k]]} << k;
    mine[i / 64] = bits;
  }
}

// The classic encoder's tree work on its own: every string enters the trees
// and leaves them in the same order whatever the coding steps are (the steps
// only group the bytes), so the work can be done first and the matches kept.
// Only the strings marked in `work.mine` (those whose first byte `owned`
// holds) enter: the 256 trees never meet, so walkers owning different bytes
// may run at once, each with trees of its own, and together they give every
// string's match (each keeps those of its strings in the input, in order;
// the strings in the preset zeros are never a coding step's). A walker goes
// from one of its strings to the next, never through the others, keeping
// the bytes they compare in a ring of its own.
void WalkTrees(const std::uint8_t* in, std::size_t inLength, const bool* owned, WalkerWork& work,
               WalkProgress& progress) {
  constexpr int kMask = kWalkerSlots - 1;
  // Places are counted along the stream the classic ring sees: the preset
  // zeros, then the input from place N - F on. A string's node is its place
  // in the walker's ring; the classic ring's place is that modulo N.
  constexpr std::size_t kStart = N - F;
  const std::size_t inputEnd = kStart + inLength;
  const std::size_t end = inputEnd + F - 1;  // past the last byte a string reads
  const auto slotOf = [](std::ptrdiff_t i) { return static_cast<int>((static_cast<std::ptrdiff_t>(kStart) + i) & kMask); };

  LzssTrees<kWalkerSlots>& st = work.trees;
  st = {};  // ring, mirror and trees start entirely zero on every call
  st.InitTree();
  std::uint8_t* const text = st.text;

  // The ring holds every place below `filled` (the preset zeros are there
  // from the start). Past the input the classic ring is not written: a string
  // there reads what the ring held, the bytes a ring before (or preset zeros).
  std::size_t filled = kStart;
  const auto fillUpTo = [&](std::size_t upTo) {
    upTo = std::min(upTo, end);
    while (filled < upTo) {
      const std::size_t at = filled & kMask;
      if (filled < inputEnd) {
        const std::size_t n = std::min({upTo, inputEnd, filled + (kWalkerSlots - at)}) - filled;
        std::memcpy(text + at, in + (filled - kStart), n);
        filled += n;
      } else {
        text[at] = filled >= static_cast<std::size_t>(N) ? text[(filled - N) & kMask] : 0;
        ++filled;
      }
      if (at < F - 1) std::memcpy(text + kWalkerSlots, text, F - 1);  // the mirror after the ring's end
    }
  };
  // Writing up to a ring (N) ahead of the string entering overwrites only
  // strings that have left.
  fillUpTo(kStart + N);

  Match* out = work.matches.data();
  const auto enter = [&](std::ptrdiff_t i) {
    st.InsertNode(slotOf(i));
    if (i >= 0) *out++ = {static_cast<std::uint16_t>(st.matchLength), static_cast<std::uint16_t>(st.matchPosition & (N - 1))};
  };
  // The classic order: the strings in the preset zeros from the last one
  // back, then the input's; each string leaves just before the one N - F + 1
  // places after it enters.
  if (owned[0]) {
    for (int i = 1; i <= F; ++i) enter(-i);
  }
  const std::size_t words = (inLength + 63) / 64;
  BitCursor entering(work.mine.data(), words), leaving(work.mine.data(), words);
  std::ptrdiff_t leaves = owned[0] ? -F : leaving.Next();
  std::size_t passed = 0;  // chunks reported behind
  for (std::ptrdiff_t i = entering.Next(); i != BitCursor::kNone; i = entering.Next()) {
    const std::size_t chunk = static_cast<std::size_t>(i) / WalkProgress::kChunk;
    if (chunk > passed) {
      progress.Pass(passed, chunk);
      passed = chunk;
    }
    while (leaves <= i - (N - F + 1)) {
      st.DeleteNode(slotOf(leaves));
      leaves = leaves < -1 ? leaves + 1 : leaving.Next();
    }
    const std::size_t place = kStart + static_cast<std::size_t>(i);
    if (filled < place + F) fillUpTo(place + N);
    enter(i);
  }
  progress.Pass(passed, progress.Chunks());
}

// The coded output, a group at a time: a flag byte (bit set: a literal) and
// up to eight items, each a literal byte or a two-byte reference.
class CodeWriter {
 public:
  CodeWriter(std::uint8_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  // Each false once the output is full.
  bool Literal(std::uint8_t byte) {
    code_[0] |= mask_;
    code_[length_++] = byte;
    return Next();
  }
  bool Reference(int position, int length) {
    code_[length_++] = static_cast<std::uint8_t>(position);
    code_[length_++] = static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - (kLzssThreshold + 1)));
    return Next();
  }
  // Writes the last group: the bytes written in all, or -1 when they do not fit.
  int Finish() { return length_ > 1 && !Flush() ? -1 : static_cast<int>(op_); }

 private:
  bool Next() {
    mask_ = static_cast<std::uint8_t>(mask_ << 1);
    return mask_ != 0 || Flush();
  }
  bool Flush() {
    if (capacity_ - op_ < static_cast<std::size_t>(length_)) return false;
    std::memcpy(out_ + op_, code_, static_cast<std::size_t>(length_));
    op_ += static_cast<std::size_t>(length_);
    code_[0] = 0;
    length_ = 1;
    mask_ = 1;
    return true;
  }

  std::uint8_t* out_;
  std::size_t capacity_;
  std::size_t op_ = 0;
  std::uint8_t code_[17] = {};
  int length_ = 1;
  std::uint8_t mask_ = 1;
};

// The classic encoder's own course on one thread: each coding step takes the
// match of the insertion just made.
int EncodeOnOneThread(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outCapacity) {
  // Value-initialised: ring, mirror and trees start entirely zero on every call.
  auto st = std::make_unique<LzssTrees<N>>();
  st->InitTree();

  std::size_t ip = 0;
  CodeWriter writer(out, outCapacity);
  int s = 0;
  int r = N - F;
  int len = 0;
  for (; len < F && ip < inLength; ++len) st->text[r + len] = in[ip++];
  for (int i = 1; i <= F; ++i) st->InsertNode(r - i);
  st->InsertNode(r);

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
        if (!writer.Reference((r - 1) & (N - 1), F)) return -1;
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
    bool room;
    if (st->matchLength <= kLzssThreshold) {
      st->matchLength = 1;
      room = writer.Literal(st->text[r]);
    } else {
      room = writer.Reference(st->matchPosition, st->matchLength);
    }
    if (!room) return -1;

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
  return writer.Finish();
}

// Threads for the walkers, started at the first large encode and kept, so
// that an encode does not pay for starting them; what each walker keeps is
// kept too. Each thread is woken on its own, not all through one lock they
// would then queue for. Stopped and joined at exit.
class WalkerPool {
 public:
  static constexpr int kMostWalkers = 8;

  static WalkerPool& Instance() {
    static WalkerPool pool;
    return pool;
  }

  // Held by the one encode using the walkers; another encode meanwhile
  // works alone.
  std::mutex inUse;

  // With inUse held: up to `wanted` walker threads ready (fewer when the
  // system gives no more threads), and how many.
  int Prepare(int wanted) {
    wanted = std::clamp(wanted, 0, kMostWalkers);
    while (started_ < wanted) {
      Helper& helper = helpers_[started_];
      const int index = started_;
      helper.thread = StartThread("lzss walker", ThreadPriority::kNormal, [this, index] { Serve(index); });
      if (!helper.thread.Valid()) break;
      ++started_;
    }
    return std::min(wanted, started_);
  }

  WalkerWork& WorkOf(int walker) { return work_[walker]; }

  // With inUse held: walk(w) on walker thread w for every w below `walkers`;
  // Wait() returns when all are done.
  void Start(int walkers, const std::function<void(int)>& walk) {
    walk_ = &walk;
    running_.store(walkers, std::memory_order_relaxed);
    for (int w = 0; w < walkers; ++w) {
      helpers_[w].go.fetch_add(1, std::memory_order_release);
      helpers_[w].go.notify_one();
    }
  }
  void Wait() {
    for (int left; (left = running_.load(std::memory_order_acquire)) != 0;) running_.wait(left);
  }

 private:
  struct Helper {
    EngineThread thread;
    std::atomic<std::uint32_t> go{0};  // raised once per walk the thread is in, and to stop it
  };

  WalkerPool() = default;
  ~WalkerPool() {
    std::lock_guard lease(inUse);  // an encode still running on another thread ends first
    stopping_.store(true, std::memory_order_relaxed);
    for (int h = 0; h < started_; ++h) {
      helpers_[h].go.fetch_add(1, std::memory_order_release);
      helpers_[h].go.notify_one();
    }
    for (int h = 0; h < started_; ++h) helpers_[h].thread.Wait(-1);
  }

  void Serve(int index) {
    std::atomic<std::uint32_t>& go = helpers_[index].go;
    std::uint32_t seen = 0;
    for (;;) {
      go.wait(seen, std::memory_order_acquire);
      seen = go.load(std::memory_order_acquire);
      if (stopping_.load(std::memory_order_relaxed)) return;
      (*walk_)(index);
      if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
    }
  }

  Helper helpers_[kMostWalkers];
  int started_ = 0;
  WalkerWork work_[kMostWalkers];
  const std::function<void(int)>* walk_ = nullptr;
  std::atomic<int> running_{0};  // walkers still walking
  std::atomic<bool> stopping_{false};
};

// How often each byte occurs. Four tables, so that a run of one byte does
// not make each count wait for the one before.
std::array<std::size_t, 256> CountBytes(const std::uint8_t* in, std::size_t inLength) {
  std::size_t part[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= inLength; i += 4) {
    ++part[0][in[i]];
    ++part[1][in[i + 1]];
    ++part[2][in[i + 2]];
    ++part[3][in[i + 3]];
  }
  for (; i < inLength; ++i) ++part[0][in[i]];
  std::array<std::size_t, 256> count;
  for (int v = 0; v < 256; ++v) count[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  return count;
}

// Walkers for an input: one (the calling thread alone) below a size where
// threads cost more than they save, else a few.
int WalkersFor(std::size_t inLength) {
  constexpr std::size_t kThreadedFrom = 64 * 1024;
  if (inLength < kThreadedFrom) return 1;
  return static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, WalkerPool::kMostWalkers));
}

}  // namespace

int LzssEncode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outCapacity) {
  return LzssEncodeUsing(WalkersFor(inLength), in, inLength, out, outCapacity);
}

int LzssEncodeUsing(int walkers, const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                    std::size_t outCapacity) {
  if (inLength == 0) return 0;
  if (walkers <= 1) return EncodeOnOneThread(in, inLength, out, outCapacity);
  WalkerPool& pool = WalkerPool::Instance();
  std::unique_lock lease(pool.inUse, std::try_to_lock);
  if (!lease.owns_lock()) return EncodeOnOneThread(in, inLength, out, outCapacity);
  walkers = pool.Prepare(walkers);
  if (walkers < 2) {
    lease.unlock();
    return EncodeOnOneThread(in, inLength, out, outCapacity);
  }

  // Which walker takes the strings of each first byte: by how often the byte
  // occurs (most frequent first, each to the walker with the least so far).
  // The first strings start in the preset zeros.
  std::array<std::size_t, 256> count = CountBytes(in, inLength);
  count[0] += F;
  std::array<int, 256> order;
  for (int v = 0; v < 256; ++v) order[v] = v;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
  std::array<std::uint8_t, 256> owner{};
  bool owned[WalkerPool::kMostWalkers][256] = {};
  std::size_t loadOf[WalkerPool::kMostWalkers] = {};  // the strings each walker takes
  for (int v : order) {
    const auto least = static_cast<int>(std::min_element(loadOf, loadOf + walkers) - loadOf);
    owned[least][v] = true;
    owner[v] = static_cast<std::uint8_t>(least);
    loadOf[least] += count[v];
  }
  // With one byte nearly everywhere (a record mostly of zeros) one walker
  // would do nearly all the work anyway.
  constexpr double kLeastGain = 1.6;
  if (static_cast<double>(inLength + F) < kLeastGain * static_cast<double>(*std::max_element(loadOf, loadOf + walkers))) {
    lease.unlock();
    return EncodeOnOneThread(in, inLength, out, outCapacity);
  }

  const std::size_t words = (inLength + 63) / 64;
  const Match* next[WalkerPool::kMostWalkers];  // each walker's match for the next of its strings
  for (int w = 0; w < walkers; ++w) {
    WalkerWork& work = pool.WorkOf(w);
    if (work.mine.size() < words) work.mine.resize(words);
    const std::size_t strings = loadOf[w] - (owned[w][0] ? F : 0);
    if (work.matches.size() < strings) work.matches.resize(strings);
    next[w] = work.matches.data();
  }
  WalkProgress progress(inLength, walkers);
  const std::function<void(int)> walk = [&](int w) {
    WalkerWork& work = pool.WorkOf(w);
    MarkStrings(in, inLength, owned[w], work.mine.data());
    WalkTrees(in, inLength, owned[w], work, progress);
  };
  pool.Start(walkers, walk);

  // The coding steps, as the classic encoder takes them, right behind the
  // walkers: each with the match of the string at the current input
  // position, the next one of its walker's.
  std::size_t ip = 0, ready = 0;
  CodeWriter writer(out, outCapacity);
  bool full = false;
  while (ip < inLength && !full) {
    if (ip >= ready) ready = progress.WaitFor(ip);
    const Match m = *next[owner[in[ip]]];
    int length = static_cast<int>(std::min<std::size_t>(m.length, inLength - ip));
    if (length <= kLzssThreshold) {
      length = 1;
      full = !writer.Literal(in[ip]);
    } else {
      full = !writer.Reference(m.position, length);
    }
    for (const std::size_t end = ip + static_cast<std::size_t>(length); ip < end; ++ip) ++next[owner[in[ip]]];
  }
  pool.Wait();  // the walkers go on with their work even when the output is full
  return full ? -1 : writer.Finish();
}

}  // namespace orvik
