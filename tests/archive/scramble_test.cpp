// The generators, the image and script scrambles, .gr decoding and script
// file splitting, each also checked against the Python reference.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/archive/reference_runner.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReadBytes;
using test::WriteBytes;

// The tests pass assetKey and seedMask on to the Python script as arguments, so that both sides
// work with the same values.
const ArchiveKeys kKeys{"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRST", "Zq8!rT2w", 0x1234567};

// In each stretch of 50 bytes the first 30 change only every seventh byte and the other 20 are
// random, so the packed stream gets both references and literals. The same n and seed give the
// same bytes on every run.
Bytes Pseudo(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 50 < 30 ? i / 7 : rng());
  return b;
}

// The expected values are those of the well-known run-time rand() with multiplier 214013 and
// increment 2531011. Seed 1 gives 2745024, and 2745024 >> 16 is 41.
TEST(Generators, RunTimeRandSequence) {
  CrtRand r(1);
  for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}) EXPECT_EQ(r.Next(), expected);
  // A seed with the top bit set (a sign-extended seed byte) wraps like unsigned arithmetic.
  CrtRand neg(0xFFFFFFFFu);
  // Seed 0xFFFFFFFF acts as -1: 2531011 - 214013 = 2316998, and shifted right by 16 that is 35.
  EXPECT_EQ(neg.Next(), 35);
}

// Each step multiplies the state by 48271 modulo 2147483647, and Next returns the new state
// divided by that modulus. From 48271 the product is 2330089441, less the modulus 182605794.
TEST(Generators, ParkMillerMinimalStandard) {
  ParkMiller pm(0, 1);  // seed byte 0: the state is the mask itself
  EXPECT_EQ(pm.state, 1);
  for (std::int32_t expected : {48271, 182605794, 1291394886, 1914720637, 2078669041, 407355683}) {
    double u = pm.Next();
    EXPECT_EQ(pm.state, expected);
    EXPECT_DOUBLE_EQ(u, expected / 2147483647.0);
  }
  ParkMiller ten(0, 1);
  for (int i = 0; i < 10000; ++i) ten.Next();
  EXPECT_EQ(ten.state, 399268537);  // the generator's published check value

  EXPECT_EQ(ParkMiller(0, kKeys.seedMask).state, kKeys.seedMask);
  // Seed byte and mask combine by exclusive or. Here 0xFF must count as 255; sign-extended, it
  // would flip the upper bits as well.
  EXPECT_EQ(ParkMiller(0xFF, 0x100).state, 0x1FF);
  // A state of zero (seed byte equal to a small mask) must not stick at zero.
  ParkMiller zero(5, 5);
  zero.Next();
  EXPECT_EQ(zero.state, 2147483647);
}

// Checks both directions against the Python script: it decodes our images and we decode its
// images. The cases are queued first and run in one batch, so the comparisons need a second loop.
// Files are written under relative names but opened through dir.File, so both must mean the same
// directory.
TEST(ImageScramble, MatchesReferenceAndRoundTrips) {
  test::TempDir dir;
  const std::string mask = std::to_string(kKeys.seedMask);
  struct Case {
    std::size_t size;
    int seed;
    Bytes picture;
    std::string name;
  };
  std::vector<Case> cases;
  test::ReferenceBatch batch;
  // Stream lengths below, at and beyond the 5963 scrambled bytes.
  for (std::size_t size : {0, 1, 700, 5962, 5963, 40000}) {
    // 0x80 and 0xFF would be negative as signed bytes, which shows up a wrong widening of the
    // seed.
    for (int seed : {0, 1, 0x7F, 0x80, 0xFF}) {
      Case c{size, seed, Pseudo(size, static_cast<unsigned>(size + seed)), std::to_string(cases.size())};
      WriteBytes(c.name + ".bin", c.picture);
      // Ours -> reference.
      Bytes gr = EncodeImage(c.picture.data(), c.picture.size(), static_cast<std::uint8_t>(seed), kKeys);
      // The seed travels as the last byte of the image, after the packed stream.
      ASSERT_EQ(gr.back(), seed);
      WriteBytes(c.name + ".ours.gr", gr);
      batch.Add({"gr-decode", kKeys.assetKey, mask, c.name + ".ours.gr", c.name + ".back"});
      batch.Add({"gr-encode", kKeys.assetKey, mask, std::to_string(seed), c.name + ".bin", c.name + ".theirs.gr"});
      cases.push_back(std::move(c));
    }
  }
  ASSERT_TRUE(batch.Run());
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " seed " + std::to_string(c.seed));
    EXPECT_EQ(ReadBytes(c.name + ".back"), c.picture);
    // Reference -> ours, from a loose file and from memory.
    Bytes theirs = ReadBytes(c.name + ".theirs.gr");
    // The extra byte keeps data() usable for the empty picture; the capacity passed on is still
    // exactly c.size.
    Bytes out(c.size + 1);
    EXPECT_EQ(DecodeImageFile(dir.File(c.name + ".theirs.gr"), out.data(), c.size, kKeys), static_cast<int>(c.size));
    EXPECT_TRUE(std::equal(c.picture.begin(), c.picture.end(), out.begin()));
    // Clears the first result, so that the decode from memory cannot pass on bytes left by the
    // decode from file.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(DecodeImageMemory(out.data(), c.size, theirs.data(), theirs.size(), "theirs.gr", kKeys),
              static_cast<int>(c.size));
    EXPECT_TRUE(std::equal(c.picture.begin(), c.picture.end(), out.begin()));
  }
}

TEST(ImageDecode, BadImagesAreReportedAndNothingOverflows) {
  test::TempDir dir;
  test::ErrorCapture errors;
  Bytes out(64, 0xEE);

  // Missing file: silent, so that callers can try the next candidate.
  EXPECT_EQ(DecodeImageFile(dir.File("absent.gr"), out.data(), out.size(), kKeys), -1);
  EXPECT_TRUE(errors.messages().empty());

  WriteBytes("empty.gr", {});
  EXPECT_EQ(DecodeImageFile(dir.File("empty.gr"), out.data(), out.size(), kKeys), -1);
  EXPECT_TRUE(errors.Contains("が空です"));
  errors.Clear();

  EXPECT_EQ(DecodeImageMemory(out.data(), out.size(), nullptr, 0, "none.gr", kKeys), -1);
  EXPECT_TRUE(errors.Contains("none.gr"));
  errors.Clear();

  // Decodes to 100 bytes: refused by a 64-byte buffer, accepted by a 100-byte one.
  Bytes picture = Pseudo(100, 4);
  Bytes gr = EncodeImage(picture.data(), picture.size(), 9, kKeys);
  // Each decode gets its own copy of gr, so the second result does not depend on what the first
  // call left in its input.
  Bytes copy = gr;
  EXPECT_EQ(DecodeImageMemory(out.data(), 64, copy.data(), copy.size(), "big.gr", kKeys), -1);
  EXPECT_TRUE(errors.Contains("big.gr"));
  Bytes fits(100);
  copy = gr;
  EXPECT_EQ(DecodeImageMemory(fits.data(), fits.size(), copy.data(), copy.size(), "big.gr", kKeys), 100);
  errors.Clear();

  // A stream cut inside a reference.
  Bytes cut = {0x00, 0x12};
  DescrambleImageHead(cut.data(), cut.size(), 3, kKeys);
  cut.push_back(3);
  EXPECT_EQ(DecodeImageMemory(out.data(), out.size(), cut.data(), cut.size(), "cut.gr", kKeys), -1);
  EXPECT_TRUE(errors.Contains("cut.gr"));
}

// Builds a label table: a name field padded with zeros, then the position as four bytes in the
// machine's own order. A name that fills its field gets no terminator, and unused entries stay
// zero, which reads as the end of the table.
Bytes LabelTable(const std::vector<std::pair<std::string, std::int32_t>>& labels) {
  Bytes t(kScriptLabelTableSize, 0);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::memcpy(t.data() + i * kScriptLabelEntrySize, labels[i].first.data(),
                std::min<std::size_t>(labels[i].first.size(), kScriptLabelNameSize));
    std::int32_t pos = labels[i].second;
    std::memcpy(t.data() + i * kScriptLabelEntrySize + kScriptLabelNameSize, &pos, 4);
  }
  return t;
}

TEST(ScriptScramble, ReadsReferenceFilesForEverySeedKind) {
  test::TempDir dir;
  // Last bytes 0, 0x7F and 0x80..0xFF (negative seeds); odd and even bodies.
  std::vector<Bytes> bodies;
  std::vector<int> reads;
  test::ReferenceBatch batch;
  for (std::uint8_t last : {0x00, 0x0A, 0x7F, 0x80, 0x9C, 0xFF}) {
    for (std::size_t len : {1, 2, 7, 1000, 1001}) {
      Bytes b = Pseudo(len, static_cast<unsigned>(len + last));
      b.back() = last;
      std::string name = std::to_string(bodies.size());
      WriteBytes(name + ".body", b);
      batch.Add({"script-build", kKeys.assetKey, name + ".body", name + ".dat", "start=0", "Second=5"});
      // Reads the .dat file that the command queued just before builds, so the batch must run in
      // order. Only this command's index is kept, as its output lists the labels.
      reads.push_back(batch.Add({"script-read", kKeys.assetKey, name + ".dat", name + ".plain"}));
      bodies.push_back(std::move(b));
    }
  }
  ASSERT_TRUE(batch.Run());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const Bytes& body = bodies[i];
    const std::string name = std::to_string(i);
    SCOPED_TRACE("length " + std::to_string(body.size()) + " last " + std::to_string(body.back()));
    EXPECT_EQ(batch.Output(reads[i]), "start 0\nSecond 5\n");
    Bytes expected = ReadBytes(name + ".plain");
    // The seed is the body's last byte, and only bytes at even offsets are scrambled. With length
    // 1000 the seed sits at offset 999 and stays as it was; with length 7 it sits at offset 6 and
    // is changed itself, so the reader starts from another seed. Odd bodies are therefore compared
    // only with what the reference reads.
    if (body.size() % 2 == 0) {
      EXPECT_EQ(expected, body);  // even bodies survive whatever the seed
    }
    Bytes file = ReadBytes(name + ".dat");
    Bytes table(kScriptLabelTableSize), got(kScriptBodyCapacity);
    int n = SplitScriptFile(file.data(), file.size(), table.data(), got.data(), got.size(), "s.dat", kKeys);
    // Must stop the test on failure: resize(n) with -1 would ask for an enormous size.
    ASSERT_EQ(n, static_cast<int>(body.size()));
    got.resize(n);
    EXPECT_EQ(got, expected);
    auto labels = ReadScriptLabels(table.data());
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].name, "Second");
    EXPECT_EQ(labels[1].position, 5);
  }
}

// The length is even, so the seed at offset 4095 is left alone and the second pass uses the same
// seed as the first.
TEST(ScriptScramble, IsItsOwnInverseAndTouchesOnlyEvenBytes) {
  Bytes body = Pseudo(4096, 8);
  body.back() = 0xC3;  // a negative seed
  Bytes once = body;
  DescrambleScript(once.data(), once.size(), kKeys);
  for (std::size_t i = 1; i < body.size(); i += 2) ASSERT_EQ(once[i], body[i]);
  EXPECT_NE(once, body);
  DescrambleScript(once.data(), once.size(), kKeys);
  EXPECT_EQ(once, body);
  DescrambleScript(nullptr, 0, kKeys);  // an empty body is left alone
}

// The fill values 0x11 and 0x22 differ from the file contents, so a write before the size check
// would show.
TEST(ScriptFile, BrokenFilesAreRefusedWithoutWriting) {
  test::ErrorCapture errors;
  Bytes table(kScriptLabelTableSize, 0x11), body(16, 0x22);
  Bytes shortFile(kScriptLabelTableSize - 1, 'a');
  EXPECT_EQ(SplitScriptFile(shortFile.data(), shortFile.size(), table.data(), body.data(), body.size(), "short.dat", kKeys), -1);
  EXPECT_TRUE(errors.Contains("short.dat"));
  EXPECT_EQ(table, Bytes(kScriptLabelTableSize, 0x11));

  errors.Clear();
  // A body of 17 bytes, one more than the 16 the buffer holds.
  Bytes longFile(kScriptLabelTableSize + 17, 'b');
  EXPECT_EQ(SplitScriptFile(longFile.data(), longFile.size(), table.data(), body.data(), body.size(), "long.dat", kKeys), -1);
  EXPECT_TRUE(errors.Contains("long.dat"));
  EXPECT_EQ(body, Bytes(16, 0x22));

  // Just the table: an empty body.
  Bytes only = LabelTable({{"a", 0}});
  // An empty body is a success with length 0, unlike the -1 of a refused file.
  EXPECT_EQ(SplitScriptFile(only.data(), only.size(), table.data(), body.data(), body.size(), "t.dat", kKeys), 0);
  EXPECT_EQ(table, only);
}

TEST(ScriptFile, LabelTableEndsAtFirstEmptyName) {
  // The entry after the empty name must not be read, though its name and position are filled in.
  Bytes t = LabelTable({{"one", 10}, {"Two", 20}, {"", 0}, {"stale", 30}});
  auto labels = ReadScriptLabels(t.data());
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].name, "one");
  EXPECT_EQ(labels[1].position, 20);

  // A name filling all 32 bytes is cut at 31; a full table has 100 labels.
  Bytes full(kScriptLabelTableSize, 'x');
  labels = ReadScriptLabels(full.data());
  ASSERT_EQ(labels.size(), 100u);
  EXPECT_EQ(labels[99].name, std::string(31, 'x'));
}

}  // namespace
}  // namespace orvik
