// The save files: what the engine writes decodes with the independent
// implementation (tests/save/reference_save.py) and what that writes loads;
// broken files are refused with the records untouched; failed writes leave
// the old file whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "save/save.h"
#include "tests/archive/reference_runner.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// `Copy` and the comparisons take this many bytes straight from the records, so these numbers must
// match the in-memory layout as well as the decoded file blocks.
constexpr std::size_t kStateSize = 1385096;
constexpr std::size_t kGlobalSize = 1093580;

// Offsets of the file format, written out here rather than taken from the
// records, so that a record that drifts is caught.
constexpr std::size_t kTitleAt = 671856;
// Offsets within a thread entry are added to the start of the array: the file name of thread 0
// lies at 1236876 + 4108 = 1240984.
constexpr std::size_t kThreadsAt = 1236876, kThreadSize = 20116, kThreadFileAt = 4108;
constexpr std::size_t kLastMessageAt = 1338314;
constexpr std::size_t kPlayTimeAt = 1385084;
// Single settings are addressed from the start of their block, so the music volume at +92 is byte
// 786964. The read mark 99999 lies at 1093575, close to the end of the record.
constexpr std::size_t kSettingsAt = 786872, kGameCountAt = 787104, kReadMarksAt = 993576;

// The same key goes to the Python script and to the scramble built by hand, so both sides work on
// the same stream.
std::string Key() { return BuildKeys().archiveKey; }

// A non-zero exit is recorded as a failure but does not end the test; the output is returned
// either way. `args` must not be empty, as its first entry names the command in the failure
// message.
std::string Reference(const std::vector<std::string>& args) {
  std::vector<std::string> all = {test::SourceDir() + "/tests/save/reference_save.py"};
  all.insert(all.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(test::RunCommand("python3", all, &out), 0) << args[0];
  return out;
}

const std::uint8_t* BytesOf(const void* p) { return static_cast<const std::uint8_t*>(p); }
// Takes a snapshot that later changes to the record do not reach. The caller answers for `n` bytes
// being readable at `p`.
Bytes Copy(const void* p, std::size_t n) { return Bytes(BytesOf(p), BytesOf(p) + n); }

// The copy avoids an unaligned read and uses the machine's byte order. There is no bounds check:
// `at + 4` must lie within `b`, which is why the callers assert the block size first.
std::int32_t Int32At(const Bytes& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A state record that compresses like a real one: mostly zeros, some text,
// one stretch of noise.
void FillState(StateImage& s, const char* title, std::uint32_t seed) {
  // Clears padding as well as fields, since whole records are later compared byte by byte.
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  std::snprintf(s.saveTitle, sizeof s.saveTitle, "%s", title);
  // The record holds Shift-JIS, not the UTF-8 of this source; the reading side converts back
  // before comparing.
  std::snprintf(s.lastMessage, sizeof s.lastMessage, "%s", Utf8ToSjis("「また明日ね」").c_str());
  s.threads[0].active = 1;
  s.threads[0].savePos = 4242;
  // The seed shows up in several fields, so two records differ in more than their title. Seed 1
  // gives "chapter1.dat", "bg01" and a play time of 123457.
  std::snprintf(s.threads[0].fileName, sizeof s.threads[0].fileName, "chapter%u.dat", seed % 10);
  std::snprintf(s.planeNames[3], sizeof s.planeNames[3], "bg%02u", seed % 100);
  s.playTime = 123456u + seed;
  // The generator's sequence is fixed by the standard, so a seed gives the same noise on every
  // run. Noise hardly compresses, which keeps the encoded blocks from being trivially short.
  std::mt19937 rng(seed);
  for (auto& b : s.thumbnail) b = static_cast<std::uint8_t>(rng());
}

// The records are globals that outlive a test, so each test starts by filling them anew. The
// save-point and choice copies get different titles and seeds; blocks written or read in the wrong
// order would then compare unequal.
class SaveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeDirectory(dir_.File("Save")));
    FillState(SavePointCopy(), "first", 1);
    FillState(ChoiceCopy(), "at the choice", 2);
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    // Must follow the memset, which would wipe the defaults again. The 1800 is the CPU speed in
    // MHz that a later check expects to become CPU level 1.
    SetDefaultUserSettings(LiveGlobal().settings, {1800.0f, true, true, 2});
    LiveGlobal().gameCount = 7;
    LiveGlobal().readMarks[12] = LiveGlobal().readMarks[99999] = 1;
  }
  // The injected failure is global state. An assertion may leave a test while it is still armed,
  // and the next test's writes would then fail.
  void TearDown() override { FailSafeWritesAtForTests(SafeWriteStep::kNone); }

  std::string SaveFile(const std::string& name) const { return dir_.File("Save/" + name); }

  test::TempDir dir_;
  test::ErrorCapture errors_;
};

TEST_F(SaveFiles, WhatTheEngineWritesDecodesWithTheReference) {
  ASSERT_EQ(SaveSlot(12), 1);
  ASSERT_EQ(SavePointCopy().saveTime[0], LiveState().saveTime[0]);
  EXPECT_GE(SavePointCopy().saveTime[0], 2024) << "the save time is stamped into both";
  // The snapshots are taken after the save because `SaveSlot` stamps the time into the save-point
  // copy; earlier ones would differ from the file in those fields.
  const Bytes savePoint = Copy(&SavePointCopy(), kStateSize), choice = Copy(&ChoiceCopy(), kStateSize);
  const Bytes global = Copy(&LiveGlobal(), kGlobalSize);

  const std::string slot = SaveFile("Save12.sav");
  const std::string info = Reference({"save-decode", "slot", Key(), slot, dir_.File("slot")});
  EXPECT_NE(info.find("\"decoded\": [1385096, 1385096]"), std::string::npos) << info;
  const Bytes block1 = test::ReadBytes(dir_.File("slot.0")), block2 = test::ReadBytes(dir_.File("slot.1"));
  EXPECT_TRUE(block1 == savePoint) << "block 1 is the save-point copy";
  EXPECT_TRUE(block2 == choice) << "block 2 is the choice copy";
  ASSERT_EQ(block1.size(), kStateSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block1[kTitleAt]), "first");
  EXPECT_STREQ(reinterpret_cast<const char*>(&block2[kTitleAt]), "at the choice");
  EXPECT_EQ(SjisToUtf8(reinterpret_cast<const char*>(&block1[kLastMessageAt])), "「また明日ね」");
  EXPECT_STREQ(reinterpret_cast<const char*>(&block1[kThreadsAt + kThreadFileAt]), "chapter1.dat");
  EXPECT_EQ(Int32At(block1, kPlayTimeAt), 123457);

  const Bytes file = test::ReadBytes(slot);
  // The smallest frame is 137 bytes: a 128-byte header, two 4-byte lengths and the seed byte. More
  // than that means there is block data.
  ASSERT_GT(file.size(), 137u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 59), kSaveSignature);
  // The signature fills bytes 0 to 58, and the other 69 bytes of the header, 59 to 127, must be
  // zero.
  EXPECT_EQ(std::count(file.begin() + 59, file.begin() + 128, 0), 69);
  EXPECT_LT(file.back(), 255) << "the seed byte is the tick count modulo 255";

  Reference({"save-decode", "global", Key(), SaveFile("GlobalSave.sav"), dir_.File("global")});
  const Bytes g = test::ReadBytes(dir_.File("global.0"));
  EXPECT_TRUE(g == global) << "a slot save writes the global file first";
  ASSERT_EQ(g.size(), kGlobalSize);
  EXPECT_EQ(Int32At(g, kSettingsAt + 88), 1) << "sound on";
  EXPECT_EQ(Int32At(g, kSettingsAt + 92), 90) << "music volume";
  EXPECT_EQ(Int32At(g, kSettingsAt + 4), 1) << "CPU level for 1800 MHz";
  EXPECT_EQ(Int32At(g, kGameCountAt), 7);
  EXPECT_EQ(g[kReadMarksAt + 12], 1);
  EXPECT_EQ(g[kReadMarksAt + 99999], 1);

  std::uint8_t scene[kSceneSelDataSize];
  // The product is cut to a byte, so index 37 holds 259 - 256 = 3. Neighbouring bytes differ,
  // which exposes data that is shifted or cut.
  for (std::size_t i = 0; i < sizeof scene; ++i) scene[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(WriteSceneSelData(scene, 3), 1);
  Reference({"save-decode", "scene", Key(), SaveFile("SceneSelData3.sld"), dir_.File("scene")});
  EXPECT_TRUE(test::ReadBytes(dir_.File("scene.0")) == Copy(scene, sizeof scene));
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(SaveFiles, WhatTheReferenceWritesLoads) {
  const Bytes savePoint = Copy(&SavePointCopy(), kStateSize), choice = Copy(&ChoiceCopy(), kStateSize);
  test::WriteBytes(dir_.File("a"), savePoint);
  test::WriteBytes(dir_.File("b"), choice);
  // Seeds above 127 are negative seeds of the generator; any header is
  // accepted and bytes after the seed byte are never read.
  Reference({"save-encode", "slot", Key(), "0,127,128,200,254", dir_.File("f"), dir_.File("a"), dir_.File("b")});
  for (const char* seed : {"0", "127", "128", "200", "254"}) {
    SCOPED_TRACE(seed);
    // The script writes one file for each seed in the list and appends the seed to the name, as in
    // "f.200".
    Bytes file = test::ReadBytes(dir_.File("f.") + seed);
    std::fill(file.begin(), file.begin() + 128, 0xA5);
    // Seven bytes after the seed byte show that the reader finds the seed through the two lengths
    // and not from the end of the file.
    file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7});
    test::WriteBytes(SaveFile("Save4.sav"), file);
    // A record is about 1.4 MB, so the pair goes on the heap. New records for each seed also keep
    // an earlier result from passing as this one's.
    auto a = std::make_unique<StateImage>(), b = std::make_unique<StateImage>();
    ASSERT_EQ(ReadSlot(4, a.get(), b.get()), SaveRead::kOk);
    EXPECT_TRUE(Copy(a.get(), kStateSize) == savePoint);
    EXPECT_TRUE(Copy(b.get(), kStateSize) == choice);
  }

  const Bytes global = Copy(&LiveGlobal(), kGlobalSize);
  test::WriteBytes(dir_.File("g"), global);
  Reference({"save-encode", "global", Key(), "200", SaveFile("GlobalSave.sav"), dir_.File("g")});
  // The live record still equals the expected bytes at this point, so without this wipe the
  // comparison would pass even if nothing had been read.
  std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
  ASSERT_EQ(ReadGlobalSave(), 1);
  EXPECT_TRUE(Copy(&LiveGlobal(), kGlobalSize) == global);

  Bytes scene(kSceneSelDataSize, 0x3C);
  test::WriteBytes(dir_.File("s"), scene);
  Reference({"save-encode", "scene", Key(), "250", SaveFile("SceneSelData0.sld"), dir_.File("s")});
  std::uint8_t back[kSceneSelDataSize] = {};
  ASSERT_EQ(ReadSceneSelData(back, 0), SaveRead::kOk);
  EXPECT_TRUE(Copy(back, sizeof back) == scene);
  EXPECT_TRUE(errors_.messages().empty());
}

// The scramble, built by hand: seed byte 200 is the generator seed
// 4,294,967,240, and block 2 goes on with the stream block 1 left.
TEST_F(SaveFiles, OneSignedSeedScramblesBothBlocks) {
  // As a signed byte 200 is -56, and -56 taken as an unsigned 32-bit number is 4294967296 - 56 =
  // 4294967240.
  EXPECT_EQ(Reference({"seed-state", "200"}), "4294967240\n");
  // Builds a whole slot file without the engine's save code for the framing: compress both
  // records, scramble them, then write header, lengths, blocks and seed byte. The flag restarts
  // the generator before block 2, which makes a file the reader must not be able to restore.
  auto build = [&](bool freshStreamForBlock2) {
    Bytes blocks[2];
    const StateImage* records[] = {&SavePointCopy(), &ChoiceCopy()};
    for (int i = 0; i < 2; ++i) {
      // The buffer is sized for the worst case first and then cut to the `n` bytes really
      // produced; the stored length and the scramble both depend on that final size.
      blocks[i].resize(LzssEncodeBound(kStateSize));
      const int n = LzssEncode(BytesOf(records[i]), kStateSize, blocks[i].data(), blocks[i].size());
      blocks[i].resize(static_cast<std::size_t>(n));
    }
    // Declared outside the loop so that its state carries over: the first byte of block 2 uses the
    // draw that follows the last byte of block 1.
    CrtRand rng(4294967240u);
    for (int i = 0; i < 2; ++i) {
      if (i == 1 && freshStreamForBlock2) rng = CrtRand(4294967240u);
      // One draw is spent on each compressed byte, and its remainder picks one of the first 46 key
      // characters. XOR undoes itself, so the reader needs the same draws in the same order.
      for (auto& byte : blocks[i]) byte ^= static_cast<std::uint8_t>(Key()[rng.Next() % 46]);
    }
    Bytes file(128, 0);
    for (const Bytes& b : blocks) {
      // Lengths are stored low byte first: 0x00012345 becomes 45 23 01 00. Both come before the
      // first block, so block 1 starts at byte 136.
      for (int k = 0; k < 4; ++k) file.push_back(static_cast<std::uint8_t>(b.size() >> (8 * k)));
    }
    for (const Bytes& b : blocks) file.insert(file.end(), b.begin(), b.end());
    file.push_back(200);
    return file;
  };
  auto a = std::make_unique<StateImage>(), b = std::make_unique<StateImage>();
  test::WriteBytes(SaveFile("Save1.sav"), build(false));
  ASSERT_EQ(ReadSlot(1, a.get(), b.get()), SaveRead::kOk);
  EXPECT_EQ(std::memcmp(b.get(), &ChoiceCopy(), kStateSize), 0);
  test::WriteBytes(SaveFile("Save1.sav"), build(true));
  // `b` still holds the right record from the read before; left there, it could make the failed
  // decode look like a success.
  std::memset(static_cast<void*>(b.get()), 0, kStateSize);
  const SaveRead read = ReadSlot(1, a.get(), b.get());
  // A wrong stream may break the decoding or merely yield other bytes. Both outcomes are accepted;
  // only a successful read with the correct record fails the test.
  EXPECT_FALSE(read == SaveRead::kOk && std::memcmp(b.get(), &ChoiceCopy(), kStateSize) == 0)
      << "a block 2 scrambled with a fresh stream does not come back";
}

TEST_F(SaveFiles, BrokenFilesAreRefusedAndNothingIsWritten) {
  test::WriteBytes(dir_.File("a"), Copy(&SavePointCopy(), kStateSize));
  test::WriteBytes(dir_.File("plus"), Copy(&SavePointCopy(), kStateSize + 1));
  test::WriteBytes(dir_.File("minus"), Copy(&SavePointCopy(), kStateSize - 1));
  // One byte past the buffer once decoded, but zeros compress well, so its stored length passes
  // the length checks and the overflow shows only while decoding.
  test::WriteBytes(dir_.File("huge"), Bytes(kSaveBufferSize + 1, 0));
  // Each call overwrites the same output file, so the bytes are read back before the next call.
  auto encode = [&](const char* first, const char* second) {
    Reference({"save-encode", "slot", Key(), "77", dir_.File("f"), dir_.File(first), dir_.File(second)});
    return test::ReadBytes(dir_.File("f"));
  };
  const Bytes good = encode("a", "a");
  std::uint32_t l1, l2;
  // The two block lengths sit right behind the 128-byte header; the cases below use them to place
  // their cuts and false lengths.
  std::memcpy(&l1, &good[128], 4);
  std::memcpy(&l2, &good[132], 4);
  // `which` is 0 for the length at byte 128 and 1 for the one at 132. All else stays intact, so
  // the false length is the only cause of a refusal.
  auto withLength = [&](int which, std::uint32_t v) {
    Bytes f = good;
    std::memcpy(&f[128 + 4 * which], &v, 4);
    return f;
  };
  auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
  // Each case damages one thing and names the defect it must give. After block 1 the good file has
  // l2 + 1 bytes left, block 2 and the seed byte; a length of l2 + 2 is therefore the smallest
  // that reaches past the end.
  struct Case {
    const char* what;
    Bytes file;
    SaveDefect defect;
  } cases[] = {
      {"empty", {}, SaveDefect::kEmpty},
      {"inside the header", cut(100), SaveDefect::kTruncated},
      {"header only", cut(128), SaveDefect::kHeaderOnly},
      {"one length only", cut(132), SaveDefect::kHeaderOnly},
      {"cut in block 2", cut(136 + l1 + l2 / 2), SaveDefect::kLengthBeyondFile},
      {"no seed byte", cut(136 + l1 + l2), SaveDefect::kTruncated},
      {"length 1 past the buffers", withLength(0, kSaveBufferSize + 1), SaveDefect::kLengthBeyondBuffer},
      {"length 2 of 4 GB", withLength(1, 0xFFFFFFFFu), SaveDefect::kLengthBeyondBuffer},
      {"length 2 past the file", withLength(1, l2 + 2), SaveDefect::kLengthBeyondFile},
      {"zero length", withLength(0, 0), SaveDefect::kWrongRecordSize},
      {"a byte more than a record", encode("plus", "a"), SaveDefect::kWrongRecordSize},
      {"a byte less than a record", encode("a", "minus"), SaveDefect::kWrongRecordSize},
      {"more than the buffer", encode("a", "huge"), SaveDefect::kBadStream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(SaveFile("Save9.sav"), c.file);
    auto a = std::make_unique<StateImage>(), b = std::make_unique<StateImage>();
    // A pattern that neither a zeroed nor a decoded record would match, so even a partial write
    // into the buffers shows.
    std::memset(static_cast<void*>(a.get()), 0x5A, kStateSize);
    std::memset(static_cast<void*>(b.get()), 0x5A, kStateSize);
    SaveDefect defect = SaveDefect::kNone;
    EXPECT_EQ(ReadSlot(9, a.get(), b.get(), &defect), SaveRead::kBroken);
    EXPECT_EQ(defect, c.defect) << SaveDefectName(defect);
    Bytes expected(kStateSize, 0x5A);
    EXPECT_TRUE(Copy(a.get(), kStateSize) == expected && Copy(b.get(), kStateSize) == expected)
        << "the buffers stay as they were";
    // Decoded straight into scratch records, the defect is named the same.
    Bytes image = c.file;
    // The buffers are lent to the decoder only after the check that `ReadSlot` left them alone, as
    // scratch records carry no such promise.
    std::uint8_t* const scratch[] = {reinterpret_cast<std::uint8_t*>(a.get()), reinterpret_cast<std::uint8_t*>(b.get())};
    EXPECT_EQ(DecodeSaveFileIntoScratch(SaveKind::kSlot, image, Key(), scratch), c.defect) << "into scratch";
  }
  {
    Bytes image = good;
    auto a = std::make_unique<StateImage>(), b = std::make_unique<StateImage>();
    std::uint8_t* const scratch[] = {reinterpret_cast<std::uint8_t*>(a.get()), reinterpret_cast<std::uint8_t*>(b.get())};
    // Both blocks of `good` were encoded from the save-point copy, so both scratch records are
    // compared with that one.
    ASSERT_EQ(DecodeSaveFileIntoScratch(SaveKind::kSlot, image, Key(), scratch), SaveDefect::kNone);
    EXPECT_TRUE(Copy(a.get(), kStateSize) == Copy(&SavePointCopy(), kStateSize) &&
                Copy(b.get(), kStateSize) == Copy(&SavePointCopy(), kStateSize))
        << "a whole file decodes into scratch records as into any";
  }
  EXPECT_TRUE(errors_.messages().empty()) << "ReadSlot leaves the report to its caller";

  // The global and scene-sequence readers report and keep the records.
  test::WriteBytes(SaveFile("GlobalSave.sav"), cut(300));
  const Bytes global = Copy(&LiveGlobal(), kGlobalSize);
  EXPECT_EQ(ReadGlobalSave(), 0);
  EXPECT_TRUE(Copy(&LiveGlobal(), kGlobalSize) == global);
  EXPECT_TRUE(errors_.Contains("GlobalSave.savが壊れているため読み込めませんでした")) << errors_.messages().size();
  // Drops the report on the global file, so the check at the end can only be met by the scene
  // reader.
  errors_.Clear();
  test::WriteBytes(SaveFile("SceneSelData2.sld"), Bytes(128, 0));
  std::uint8_t scene[kSceneSelDataSize];
  std::memset(scene, 0x11, sizeof scene);
  EXPECT_EQ(ReadSceneSelData(scene, 2), SaveRead::kBroken);
  EXPECT_EQ(scene[0], 0x11);
  EXPECT_TRUE(errors_.Contains("ヘッダーの後にデータがありません"));
}

TEST_F(SaveFiles, AbsentFilesAreNoError) {
  auto a = std::make_unique<StateImage>();
  EXPECT_EQ(ReadSlot(7, a.get(), nullptr), SaveRead::kAbsent);
  EXPECT_EQ(ReadSlot(80, a.get(), nullptr), SaveRead::kAbsent) << "no such slot";
  // An absent global file counts as success and returns 1, while a broken one returns 0; callers
  // cannot tell from the 1 that a record was read.
  EXPECT_EQ(ReadGlobalSave(), 1);
  std::uint8_t scene[kSceneSelDataSize];
  EXPECT_EQ(ReadSceneSelData(scene, 4), SaveRead::kAbsent);
  EXPECT_EQ(DeleteSaveData(7), 1) << "nothing to delete";
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(SaveFiles, DeletingAllLeavesTheGlobalAndSceneSequenceFiles) {
  // The first slot, one in between and the last. Each save also writes the global file, which is
  // why it exists for the check further down.
  for (int n : {0, 5, 79}) ASSERT_EQ(SaveSlot(n), 1);
  std::uint8_t scene[kSceneSelDataSize] = {1};
  for (int n = 0; n < kSceneSelFileCount; ++n) ASSERT_EQ(WriteSceneSelData(scene, n), 1);
  EXPECT_EQ(DeleteSaveData(5), 1);
  EXPECT_FALSE(FileExists(SaveFile("Save5.sav")));
  EXPECT_TRUE(FileExists(SaveFile("Save0.sav")));
  EXPECT_EQ(DeleteAllSaveData(), 1);
  for (int n : {0, 79}) EXPECT_FALSE(FileExists(SaveFile("Save" + std::to_string(n) + ".sav")));
  EXPECT_TRUE(FileExists(SaveFile("GlobalSave.sav")));
  for (int n = 0; n < kSceneSelFileCount; ++n) EXPECT_TRUE(FileExists(SaveFile("SceneSelData" + std::to_string(n) + ".sld")));

  // A folder with something in it stands where the slot file would be, and a plain file removal
  // cannot delete it.
  fs::create_directories(SaveFile("Save6.sav/inside"));  // a file that cannot be removed
  EXPECT_EQ(DeleteSaveData(6), 0);
  EXPECT_TRUE(errors_.Contains("セーブデータが削除できませんでした。"));
}

TEST_F(SaveFiles, AFailedWriteLeavesTheOldFileWhole) {
  ASSERT_EQ(SaveSlot(3), 1);
  std::uint8_t scene[kSceneSelDataSize] = {9};
  ASSERT_EQ(WriteSceneSelData(scene, 1), 1);
  // The old bytes are read only after both saves have succeeded, so they are the state that every
  // failed attempt must leave behind.
  const Bytes oldSlot = test::ReadBytes(SaveFile("Save3.sav"));
  const Bytes oldGlobal = test::ReadBytes(SaveFile("GlobalSave.sav"));
  const Bytes oldScene = test::ReadBytes(SaveFile("SceneSelData1.sld"));
  // The records must change before the failing saves; with the same contents, a write that got
  // through could go unnoticed.
  FillState(SavePointCopy(), "second", 3);
  LiveGlobal().gameCount = 8;
  scene[0] = 10;
  // These steps come before the new file has taken the old one's name, so a failure at any of them
  // must keep the old bytes. The folder sync comes later and is tested separately.
  for (SafeWriteStep step : {SafeWriteStep::kCreate, SafeWriteStep::kWrite, SafeWriteStep::kSync, SafeWriteStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    errors_.Clear();
    // The failure stays armed across both calls and hits the global, slot and scene files alike;
    // their three different messages are checked below.
    FailSafeWritesAtForTests(step);
    EXPECT_EQ(SaveSlot(3), 0);
    EXPECT_EQ(WriteSceneSelData(scene, 1), 0);
    FailSafeWritesAtForTests(SafeWriteStep::kNone);
    EXPECT_TRUE(test::ReadBytes(SaveFile("Save3.sav")) == oldSlot);
    EXPECT_TRUE(test::ReadBytes(SaveFile("GlobalSave.sav")) == oldGlobal);
    EXPECT_TRUE(test::ReadBytes(SaveFile("SceneSelData1.sld")) == oldScene);
    EXPECT_FALSE(fs::exists(SaveFile("Save3.sav.tmp")));
    const auto messages = errors_.messages();
    // Compared as a whole string, because the scene file's message starts with the same words and
    // a search for part of the text could match that one instead.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "セーブファイルが開けません"), messages.end())
        << "the global file, written first";
    EXPECT_TRUE(errors_.Contains("セーブファイルが作成できませんでした\nＨＤの空き容量が足りないか、又はＨＤのエラーです"));
    EXPECT_TRUE(errors_.Contains("セーブファイルが開けません\nこのデータは保存されません。"));
  }
  // Past the rename the new file is whole, but it may not outlast a power cut: said.
  errors_.Clear();
  FailSafeWritesAtForTests(SafeWriteStep::kSyncFolder);
  // Here 0 does not mean that the old save is still there: the rename is done and the new record
  // can be read.
  EXPECT_EQ(SaveSlot(3), 0);
  FailSafeWritesAtForTests(SafeWriteStep::kNone);
  auto a = std::make_unique<StateImage>();
  // The second buffer may be null when only the save-point record is wanted.
  ASSERT_EQ(ReadSlot(3, a.get(), nullptr), SaveRead::kOk);
  EXPECT_STREQ(a->saveTitle, "second");
  EXPECT_FALSE(errors_.messages().empty());
}

TEST_F(SaveFiles, SlotNumbersOutsideTheTableAreRefused) {
  EXPECT_EQ(SaveSlot(80), 0);
  EXPECT_EQ(SaveSlot(-1), 0);
  EXPECT_EQ(DeleteSaveData(80), 0);
  std::uint8_t scene[kSceneSelDataSize] = {};
  EXPECT_EQ(WriteSceneSelData(scene, 5), 0);
  // One report for each of the four refused calls. The folder stays empty too, so a bad slot
  // number is turned away before `SaveSlot` writes the global file.
  EXPECT_EQ(errors_.messages().size(), 4u);
  EXPECT_TRUE(fs::is_empty(dir_.File("Save")));
}

}  // namespace
}  // namespace orvik
