// LZSS: the encoder against the classic tree encoder, the decoder against the
// textbook ring decoder, and the stream edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/lzss_internal.h"
#include "tests/archive/reference_lzss.h"

namespace orvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const Bytes& in) {
  Bytes out(LzssEncodeBound(in.size()));
  int n = LzssEncode(in.data(), in.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : n);
  return out;
}

Bytes Decode(const Bytes& in, std::size_t capacity) {
  Bytes out(capacity);
  int n = LzssDecode(out.data(), out.size(), in.data(), in.size());
  if (n < 0) return {0xDE, 0xAD};  // distinguishable from any real result in these tests
  out.resize(n);
  return out;
}

Bytes Classic(const Bytes& in) {
  auto coder = std::make_unique<reference::ClassicLzss>();
  return coder->Encode(in.data(), in.size());
}

// Inputs that drive the tree through its cases: no matches, full-length
// matches, equal-node replacement, long runs of the preset byte, wrap-around.
Bytes MakeInput(const std::string& kind, std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (kind == "random") {
      b[i] = static_cast<std::uint8_t>(rng());
    } else if (kind == "zeros") {
      b[i] = 0;
    } else if (kind == "small-alphabet") {
      b[i] = static_cast<std::uint8_t>('a' + rng() % 3);
    } else if (kind == "period-7") {
      b[i] = static_cast<std::uint8_t>(i % 7);
    } else if (kind == "text") {
      static const char kWords[] = "the quick brown fox jumps over the lazy dog; ";
      b[i] = static_cast<std::uint8_t>(rng() % 16 == 0 ? rng() : kWords[(i * 5 + i / 97) % (sizeof kWords - 1)]);
    } else {  // "bitmap": rows of a gradient with noise, like the game's pictures
      std::size_t x = i % 1920;
      b[i] = static_cast<std::uint8_t>((x / 3) + (rng() % 5 == 0 ? rng() % 4 : 0));
    }
  }
  return b;
}

TEST(LzssEncode, MatchesClassicEncoderByteForByte) {
  const std::vector<std::size_t> sizes = {0, 1, 2, 3, 17, 18, 19, 35, 36, 4095, 4096, 4097, 8200, 70000};
  const std::vector<std::string> kinds = {"random", "zeros", "small-alphabet", "period-7", "text", "bitmap"};
  for (const auto& kind : kinds) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE(kind + " " + std::to_string(size));
      Bytes in = MakeInput(kind, size, static_cast<unsigned>(size) * 31 + 7);
      Bytes ours = Encode(in);
      ASSERT_EQ(ours, Classic(in));
      ASSERT_EQ(Decode(ours, size), in);
    }
  }
}

TEST(LzssEncode, LargeInputsMatchClassicEncoder) {
  for (const char* kind : {"bitmap", "text"}) {
    SCOPED_TRACE(kind);
    Bytes in = MakeInput(kind, 1024 * 1024 + 5, 99);
    Bytes ours = Encode(in);
    ASSERT_EQ(ours, Classic(in));
    ASSERT_EQ(Decode(ours, in.size()), in);
    EXPECT_LT(ours.size(), in.size() / 2);
  }
}

// Saved records are mostly long runs of zero bytes between islands of data;
// the encoder takes a shortcut through long runs that must change nothing.
TEST(LzssEncode, RunsBetweenIslandsMatchClassicEncoder) {
  std::mt19937 rng(5);
  struct Case {
    const char* what;
    std::size_t size;
    std::uint8_t runByte;
  } cases[] = {
      {"a state record", 1385096, 0},
      {"runs of 0xFF", 300000, 0xFF},
      {"runs ending with the input", 50000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes in(c.size, c.runByte);
    // Islands of noise, text and short runs of another byte at varied places,
    // some closer than a ring apart, some far.
    for (std::size_t at = 777; at + 600 < in.size(); at += 1000 + rng() % 60000) {
      const std::size_t n = 1 + rng() % 500;
      for (std::size_t i = 0; i < n; ++i) in[at + i] = static_cast<std::uint8_t>(i % 3 ? rng() : c.runByte ^ 1);
    }
    if (std::string(c.what) == "runs ending with the input") in.resize(in.size() - 7);
    Bytes ours = Encode(in);
    ASSERT_EQ(ours, Classic(in));
    ASSERT_EQ(Decode(ours, in.size()), in);
  }
}

// The tree work shared among walkers (threads owning bytes) gives the classic
// encoder's output for every number of them, on inputs where the bytes are
// spread evenly, where a few dominate and where one byte is nearly all.
TEST(LzssEncode, EveryNumberOfWalkersGivesTheClassicOutput) {
  for (const char* kind : {"bitmap", "text", "random", "small-alphabet", "zeros", "period-7"}) {
    SCOPED_TRACE(kind);
    const Bytes in = MakeInput(kind, 150000, 21);
    const Bytes classic = Classic(in);
    for (int walkers = 1; walkers <= 5; ++walkers) {
      Bytes out(LzssEncodeBound(in.size()));
      const int n = LzssEncodeUsing(walkers, in.data(), in.size(), out.data(), out.size());
      ASSERT_GE(n, 0) << walkers << " walkers";
      out.resize(static_cast<std::size_t>(n));
      ASSERT_EQ(out, classic) << walkers << " walkers";
    }
    // Short inputs, and inputs ending around the places where a walker's
    // ring (twice the classic one) wraps: the last strings read bytes past
    // the input's end, which the classic ring still holds from a ring before.
    for (std::size_t size : {1, 17, 18, 19, 4200, 4113, 4114, 4131, 8209, 8210, 8228, 12306}) {
      const Bytes small(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(size));
      Bytes out(LzssEncodeBound(size));
      out.resize(static_cast<std::size_t>(LzssEncodeUsing(3, small.data(), size, out.data(), out.size())));
      ASSERT_EQ(out, Classic(small)) << size << " bytes";
    }
  }
}

// Encodes running at once on several threads (the walker threads serve one
// of them at a time; the others work alone), each call after the last on
// kept walker buffers, all give the classic output.
TEST(LzssEncode, EncodesAtOnceOnSeveralThreadsGiveTheClassicOutput) {
  const std::vector<Bytes> inputs = {MakeInput("bitmap", 200000, 3), MakeInput("text", 90000, 4),
                                     MakeInput("random", 70000, 5), MakeInput("small-alphabet", 130000, 6)};
  std::vector<Bytes> classic;
  for (const Bytes& in : inputs) classic.push_back(Classic(in));
  constexpr int kRounds = 3;
  std::vector<int> mismatches(inputs.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Each thread goes through all the inputs, starting at its own.
        const std::size_t k = (t + static_cast<std::size_t>(round)) % inputs.size();
        Bytes out(LzssEncodeBound(inputs[k].size()));
        const int n = LzssEncodeUsing(2 + round, inputs[k].data(), inputs[k].size(), out.data(), out.size());
        out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        if (out != classic[k]) ++mismatches[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < inputs.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(LzssEncode, SmallCasesHaveTheExpectedShape) {
  EXPECT_EQ(Encode({}), Bytes{});
  EXPECT_EQ(Encode({0x5A}), (Bytes{0x01, 0x5A}));
  // Leading zeros match the preset zeros of the ring: one full-length reference.
  Bytes zeros(18, 0);
  Bytes z = Encode(zeros);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(z[0], 0x00);            // one reference item
  EXPECT_EQ(z[2] & 0x0F, 18 - 3);   // of full length
}

TEST(LzssEncode, EveryCallStartsFresh) {
  // A previous encode must not leave ring or tree content behind.
  Bytes a = MakeInput("text", 9000, 1), b = MakeInput("bitmap", 5000, 2);
  Bytes first = Encode(b);
  Encode(a);
  EXPECT_EQ(Encode(b), first);
}

TEST(LzssEncode, RefusesTooSmallOutput) {
  Bytes in = MakeInput("random", 100, 3);
  Bytes out(LzssEncodeBound(in.size()));
  int n = LzssEncode(in.data(), in.size(), out.data(), out.size());
  ASSERT_GT(n, 0);
  EXPECT_EQ(LzssEncode(in.data(), in.size(), out.data(), static_cast<std::size_t>(n) - 1), -1);
  EXPECT_EQ(LzssEncode(in.data(), in.size(), out.data(), static_cast<std::size_t>(n)), n);
}

// The vector decoders this processor has.
std::vector<LzssDecoderPath> VectorPaths() {
  std::vector<LzssDecoderPath> paths;
  for (LzssDecoderPath path : {LzssDecoderPath::kVbmi, LzssDecoderPath::kAvx2})
    if (LzssDecoderPathAvailable(path)) paths.push_back(path);
  return paths;
}

const char* PathName(LzssDecoderPath path) {
  switch (path) {
    case LzssDecoderPath::kBest: return "best";
    case LzssDecoderPath::kVbmi: return "vbmi";
    case LzssDecoderPath::kAvx2: return "avx2";
    case LzssDecoderPath::kPortable: return "portable";
  }
  return "?";
}

// Every path decodes `stream` into `capacity` bytes as the textbook decoder
// does (the same bytes, or a failure), and writes nothing past the capacity;
// past the result a vector decoder may leave what it wrote in passing.
void ExpectEveryPathLikeTheClassicDecoder(const Bytes& stream, std::size_t capacity) {
  Bytes expected(capacity);
  const int n = reference::ClassicDecode(expected.data(), capacity, stream.data(), stream.size());
  std::vector<LzssDecoderPath> paths = VectorPaths();
  paths.push_back(LzssDecoderPath::kPortable);
  paths.push_back(LzssDecoderPath::kBest);
  for (LzssDecoderPath path : paths) {
    SCOPED_TRACE(PathName(path));
    Bytes got(capacity + 64, 0xCC);
    ASSERT_EQ(LzssDecodeUsing(path, got.data(), capacity, stream.data(), stream.size()), n);
    if (n >= 0) {
      ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + n, got.begin()));
    }
    ASSERT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(capacity), got.end(),
                            [](std::uint8_t v) { return v == 0xCC; }))
        << "wrote past the capacity";
  }
}

struct DecodeCase {
  const char* what;
  Bytes stream;
  std::size_t capacity;
  Bytes expected;  // {0xDE, 0xAD} = must fail
};

TEST(LzssDecode, StreamEdgeCases) {
  const Bytes kFail = {0xDE, 0xAD};
  const std::vector<DecodeCase> cases = {
      {"empty stream", {}, 16, {}},
      {"three literals, partial group", {0x07, 'a', 'b', 'c'}, 16, {'a', 'b', 'c'}},
      {"reference into the preset zeros", {0x00, 0x00, 0x02}, 16, {0, 0, 0, 0, 0}},
      {"reference to never-written ring end reads zero", {0x00, 0xF0, 0xF0}, 16, {0, 0, 0}},
      // 'a' at 4078, 'b' at 4079, then 6 bytes from 4078: overlapping copy repeats "ab".
      {"overlapping reference", {0x03, 'a', 'b', 0xEE, 0xF3}, 16, {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
      // Reference starting in the zeros and running on into the output just written.
      {"zeros then own output", {0x01, 'x', 0xED, 0xF1}, 16, {'x', 0, 'x', 0, 'x'}},
      {"flag byte alone at the end", {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01}, 16,
       {'1', '2', '3', '4', '5', '6', '7', '8'}},
      {"literal flags but a reference comes", {0x01, 'q', 0x01}, 16, kFail},
      {"nine items over two groups", {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'}, 16,
       {'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
      {"reference cut after its first byte", {0x00, 0x00}, 16, kFail},
      {"literal past the capacity", {0x07, 'a', 'b', 'c'}, 2, kFail},
      {"reference past the capacity", {0x00, 0x00, 0x0F}, 17, kFail},
      {"exactly the capacity", {0x00, 0x00, 0x0F}, 18, Bytes(18, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.stream, c.capacity), c.expected);
    Bytes ref(c.capacity);
    int n = reference::ClassicDecode(ref.data(), ref.size(), c.stream.data(), c.stream.size());
    if (n < 0) {
      ref = kFail;
    } else {
      ref.resize(n);
    }
    EXPECT_EQ(ref, c.expected) << "the reference decoder disagrees with the case table";
    ExpectEveryPathLikeTheClassicDecoder(c.stream, c.capacity);
  }
}

TEST(LzssDecode, AgreesWithClassicDecoderOnArbitraryStreams) {
  // Any byte string is a stream; the engine's decoder, along every path, and
  // the textbook one must produce the same output, or all fail, whatever the
  // capacity.
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    Bytes stream(rng() % 4 == 0 ? rng() % 3000 : rng() % 400);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
    std::size_t capacity = rng() % 2 ? 8192 : rng() % 600;
    Bytes a(capacity + 1, 0xCC), b(capacity + 1, 0xCC);
    int na = LzssDecode(a.data(), capacity, stream.data(), stream.size());
    int nb = reference::ClassicDecode(b.data(), capacity, stream.data(), stream.size());
    ASSERT_EQ(na < 0, nb < 0) << "round " << round;
    ASSERT_EQ(a[capacity], 0xCC) << "wrote past the capacity";
    if (na >= 0) {
      ASSERT_EQ(na, nb);
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
    }
    ExpectEveryPathLikeTheClassicDecoder(stream, capacity);
  }
}

// Real streams long enough for the vector decoders to run: as encoded, with
// bytes changed here and there (any byte string is a stream) and cut short,
// at every capacity around the decoded size.
TEST(LzssDecode, EveryPathGivesTheSameResult) {
  if (VectorPaths().empty()) GTEST_SKIP() << "no vector decoder on this processor";
  std::mt19937 rng(11);
  for (const char* kind : {"bitmap", "text", "small-alphabet", "zeros", "random", "period-7"}) {
    SCOPED_TRACE(kind);
    const Bytes in = MakeInput(kind, 20000 + rng() % 5000, rng());
    Bytes stream = Encode(in);
    ASSERT_EQ(LzssDecode(Bytes(in.size()).data(), in.size(), stream.data(), stream.size()), static_cast<int>(in.size()));
    for (int variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE("variant " + std::to_string(variant));
      if (variant == 1)
        for (int i = 0; i < 40; ++i) stream[rng() % stream.size()] = static_cast<std::uint8_t>(rng());
      if (variant == 2) stream.resize(stream.size() * 3 / 4);
      for (std::size_t capacity : {in.size() + 64, in.size(), in.size() - 1, in.size() / 2, std::size_t{5000}}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        ExpectEveryPathLikeTheClassicDecoder(stream, capacity);
      }
    }
  }
}

// A stream written item by item, so that each kind of copy the vector
// decoders treat apart comes up often: runs of all-literal groups of every
// length, references repeating 1 to 31 bytes right after a plain copy longer
// or shorter than the repeat, after runs of literals, after another repeat
// and at the start of a group, distances either side of 32, about a row back
// and a whole ring back, and groups of references only.
Bytes MakeVariedStream(std::mt19937& rng, std::size_t outSize, std::size_t* decodedSize) {
  Bytes s;
  std::size_t op = 0;
  int allLiteral = 0;
  while (op < outSize) {
    unsigned flags;
    if (allLiteral > 0) {
      flags = 0xFF;
      --allLiteral;
    } else if (rng() % 5 == 0) {
      allLiteral = static_cast<int>(rng() % 7);
      flags = 0xFF;
    } else {
      static const unsigned kShapes[] = {0x00, 0x01, 0x80, 0x0F, 0xF0, 0x55, 0xAA, 0x7F, 0xFE, 0x33};
      flags = rng() % 2 ? rng() & 0xFF : kShapes[rng() % 10];
    }
    s.push_back(static_cast<std::uint8_t>(flags));
    for (int k = 0; k < 8; ++k) {
      if ((flags >> k) & 1) {
        s.push_back(static_cast<std::uint8_t>(rng()));
        ++op;
        continue;
      }
      std::size_t distance;
      switch (rng() % 8) {
        case 0: case 1: case 2: distance = 1 + rng() % 31; break;
        case 3: distance = 1 + rng() % 4; break;
        case 4: distance = 28 + rng() % 10; break;
        case 5: distance = 2390 + rng() % 20; break;
        case 6: distance = 4090 + rng() % 7; break;
        default: distance = 1 + rng() % 4096; break;
      }
      const std::size_t length = rng() % 3 ? 3 + rng() % 16 : 18;
      const std::size_t position = (kLzssRingStart + op - distance) & (kLzssRingSize - 1);
      s.push_back(static_cast<std::uint8_t>(position & 0xFF));
      s.push_back(static_cast<std::uint8_t>((position >> 4 & 0xF0) | (length - 3)));
      op += length;
    }
  }
  *decodedSize = op;
  return s;
}

TEST(LzssDecode, EveryPathGivesTheSameResultOnVariedStreams) {
  if (VectorPaths().empty()) GTEST_SKIP() << "no vector decoder on this processor";
  std::mt19937 rng(23);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::size_t size = 0;
    Bytes stream = MakeVariedStream(rng, 12000 + rng() % 40000, &size);
    for (std::size_t capacity : {size, size - 1, size - 1 - rng() % 200, size + rng() % 300, size / 3}) {
      SCOPED_TRACE("capacity " + std::to_string(capacity));
      ExpectEveryPathLikeTheClassicDecoder(stream, capacity);
    }
    for (int cut = 0; cut < 3; ++cut) {
      const Bytes shorter(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(rng() % stream.size()));
      SCOPED_TRACE("cut to " + std::to_string(shorter.size()));
      ExpectEveryPathLikeTheClassicDecoder(shorter, size);
    }
  }
}

}  // namespace
}  // namespace orvik
