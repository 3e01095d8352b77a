// Pack archives: archives written by the Python reference read by both
// variants, the hash slots compared with the reference's, and every kind of
// broken index and data file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "archive/archive.h"
#include "archive/pack_internal.h"
#include "tests/archive/reference_runner.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReadBytes;
using test::RunReference;
using test::WriteBytes;

// The fields are the archive key, the asset key and the seed mask, in that order. An index built
// under these keys opens only when the same archive key is given, so these tests pass kKeys to the
// builder and to the opens alike.
const ArchiveKeys kKeys{"Q1w2E3r4T5y6U7i8O9p0AaSsDdFfGgHhJjKkLlZzXxCcVv", "Mm3Kk9Pp", 0x5A5A5A5};

// Joins strings by appending (GCC 12 warns falsely on "literal" + std::string).
template <class... T>
std::string Cat(const T&... parts) {
  // The fold over the comma operator appends the parts from left to right. Each part must be
  // something std::string::append takes on its own, which is why numbers go through std::to_string
  // first.
  std::string s;
  (s.append(parts), ...);
  return s;
}

// One archive opened through both variants. Each half must go to its own reader, file to
// ReadPackFile and memory to ReadPackMemory, as ReadMember does by its flag.
struct Opened {
  PackArchive file;
  PackArchive memory;
};

Opened OpenBoth(const test::TempDir& dir, const std::string& base) {
  return {OpenPackFile(dir.File(Cat(base, ".idx")), dir.File(Cat(base, ".pak")), kKeys),
          OpenPackMemory(dir.File(Cat(base, ".idx")), dir.File(Cat(base, ".pak")), kKeys)};
}

// Folds every negative result into "<missing>", so an absent name, a refused member and a failed
// read look alike here; tests that must tell them apart check the captured errors as well. A
// member over 65,536 bytes would not fit the buffer. The slot is passed on only by the file
// variant; with memory set it stays as the caller left it.
std::string ReadMember(PackArchive& a, bool memory, const char* name, int* slot = nullptr) {
  Bytes buf(1 << 16);
  int n = memory ? ReadPackMemory(a, name, buf.data(), buf.size()) : ReadPackFile(a, name, buf.data(), buf.size(), slot);
  return n < 0 ? "<missing>" : std::string(buf.begin(), buf.begin() + n);
}

// Builds an index entry whose name field is zeroed first, so a name shorter than kPackNameSize
// ends in a zero. A longer one is cut and fills the field without a terminator, which
// BrokenIndexesAreReported uses on purpose. The position is the byte offset in the data file plus
// kPackPositionBias.
PackEntry Entry(const std::string& name, std::int64_t biased, std::uint32_t size) {
  PackEntry e{};
  std::memcpy(e.name, name.data(), std::min<std::size_t>(name.size(), kPackNameSize));
  e.biasedPosition = biased;
  e.size = size;
  return e;
}

TEST(PackArchive, ReadsReferenceArchive) {
  // Relative paths given to RunReference and WriteBytes must resolve inside this directory,
  // because the archives are opened through dir.File afterwards.
  test::TempDir dir;
  test::ErrorCapture errors;
  dir.Write("first.bin", "FIRST");
  dir.Write("alpha1.txt", "alpha one");
  dir.Write("alpha2.txt", "alpha two, the later duplicate");
  dir.Write("pic.gr", std::string(3000, 'p'));
  // Each argument is member=source. Alpha.txt and ALPHA.TXT differ only in case, so they count as
  // duplicates, and their different contents show which of them a lookup found.
  ASSERT_EQ(RunReference({"pack-create", kKeys.archiveKey, "0x9E3779B9", "REF", "First.BIN=first.bin",
                          "Alpha.txt=alpha1.txt", "bg_01.GR=pic.gr", "ALPHA.TXT=alpha2.txt"}),
            0);
  Opened a = OpenBoth(dir, "REF");
  ASSERT_TRUE(IsPackOpen(a.file));
  ASSERT_TRUE(IsPackOpen(a.memory));
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory variant" : "file variant");
    PackArchive& pack = memory ? a.memory : a.file;
    EXPECT_EQ(ReadMember(pack, memory, "first.bin"), "FIRST");  // biased position exactly 5963
    EXPECT_EQ(ReadMember(pack, memory, "alpha.TXT"), "alpha one");  // the earlier duplicate wins
    EXPECT_EQ(ReadMember(pack, memory, "BG_01.gr"), std::string(3000, 'p'));
    EXPECT_EQ(ReadMember(pack, memory, "missing.gr"), "<missing>");
    EXPECT_EQ(ReadMember(pack, memory, ""), "<missing>");
    // At 40 characters this name is longer than an entry can hold; it must simply not be found,
    // rather than match a shortened form.
    EXPECT_EQ(ReadMember(pack, memory, "a-name-that-is-far-too-long-to-be-stored"), "<missing>");
  }
  EXPECT_EQ(PackMemberSize(a.file, "BG_01.GR"), 3000);
  EXPECT_EQ(PackMemberSize(a.memory, "nothing"), -1);
  // Lookups that find nothing are not errors, so neither variant may have reported any. The
  // streamed messages()[0] is evaluated only if the check fails, when there is at least one
  // message.
  EXPECT_TRUE(errors.messages().empty()) << errors.messages()[0];

  // The listing keeps index order and includes the later duplicate that no lookup by name reaches,
  // hence four entries and ALPHA.TXT last.
  auto entries = PackEntries(a.file);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_STREQ(entries[3].name, "ALPHA.TXT");
  EXPECT_EQ(entries[0].biasedPosition, kPackPositionBias);
}

TEST(PackArchive, HashSlotsAgreeWithReference) {
  // Enough names to fill a tenth of the table, so that probe chains form.
  test::TempDir dir;
  dir.Write("x.bin", "x");
  std::vector<std::string> args = {"pack-create", kKeys.archiveKey, "12345", "MANY"};
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    // 10007 is prime and i stays below it, so i * 7919 % 10007 gives a different number for each i
    // and no name repeats. For example, i = 0 gives VOICE_0.ogg, i = 1 gives cg7919.gr and i = 2
    // gives cg5831.ogg.
    names.push_back(Cat(i % 3 ? "cg" : "VOICE_", std::to_string(i * 7919 % 10007), i % 2 ? ".gr" : ".ogg"));
    args.push_back(Cat(names.back(), "=x.bin"));
  }
  ASSERT_EQ(RunReference(args), 0);
  PackArchive pack = OpenPackFile(dir.File("MANY.idx"), dir.File("MANY.pak"), kKeys);
  ASSERT_TRUE(IsPackOpen(pack));
  std::vector<std::string> slotArgs = {"pack-slot", kKeys.archiveKey, "MANY"};
  slotArgs.insert(slotArgs.end(), names.begin(), names.end());
  std::string slotText;
  ASSERT_EQ(RunReference(slotArgs, &slotText), 0);
  std::istringstream slots(slotText);
  for (const auto& name : names) {
    // The two starting values differ on purpose: if the reference printed too few numbers and the
    // read left slot unset, -3 and -2 would still not compare equal.
    int expected = -3, slot = -2;
    slots >> expected;
    Bytes buf(4);
    ASSERT_EQ(ReadPackFile(pack, name.c_str(), buf.data(), buf.size(), &slot), 1) << name;
    ASSERT_EQ(slot, expected) << name;
  }
  for (const auto& n : names) ASSERT_EQ(PackMemberSize(pack, n.c_str()), 1) << n;
  // The generated numbers stay below 10007, so this name cannot be among them, though its prefix
  // and ending are.
  EXPECT_EQ(PackMemberSize(pack, "cg99999.gr"), -1);
}

TEST(PackArchive, EmptyArchiveOpensAndFindsNothing) {
  test::TempDir dir;
  ASSERT_EQ(RunReference({"pack-create", kKeys.archiveKey, "7", "EMPTY"}), 0);
  Opened a = OpenBoth(dir, "EMPTY");
  EXPECT_TRUE(IsPackOpen(a.file));
  EXPECT_TRUE(IsPackOpen(a.memory));
  EXPECT_EQ(ReadMember(a.file, false, "anything"), "<missing>");
  EXPECT_EQ(ReadMember(a.memory, true, "anything"), "<missing>");
  EXPECT_TRUE(PackEntries(a.file).empty());
}

TEST(PackArchive, MissingFilesFollowEachVariantsRules) {
  test::TempDir dir;
  test::ErrorCapture errors;
  PackArchive none = OpenPackFile(dir.File("NONE.idx"), dir.File("NONE.pak"), kKeys);
  EXPECT_FALSE(IsPackOpen(none));
  EXPECT_TRUE(errors.messages().empty());  // the file variant stays quiet
  // Reading from an archive that never opened is allowed and finds nothing.
  EXPECT_EQ(ReadMember(none, false, "a"), "<missing>");

  PackArchive noneMem = OpenPackMemory(dir.File("NONE.idx"), dir.File("NONE.pak"), kKeys);
  EXPECT_FALSE(IsPackOpen(noneMem));
  EXPECT_TRUE(errors.Contains("パックインデックスファイルを開けませんでした"));

  errors.Clear();
  // Only the index exists now. The file variant stays quiet about a missing data file too, while
  // the memory variant reports it with a different message from the one for a missing index.
  WriteBytes(dir.File("IDXONLY.idx"), BuildPackIndex({Entry("a", kPackPositionBias, 1)}, 5, kKeys));
  EXPECT_FALSE(IsPackOpen(OpenPackFile(dir.File("IDXONLY.idx"), dir.File("IDXONLY.pak"), kKeys)));
  EXPECT_TRUE(errors.messages().empty());
  EXPECT_FALSE(IsPackOpen(OpenPackMemory(dir.File("IDXONLY.idx"), dir.File("IDXONLY.pak"), kKeys)));
  EXPECT_TRUE(errors.Contains("メモリパックデータファイルを開けませんでした"));
}

TEST(PackArchive, BrokenIndexesAreReported) {
  test::TempDir dir;
  test::ErrorCapture errors;
  // The data file is present and sound throughout, so each failure below comes from the index
  // alone.
  WriteBytes("D.pak", Bytes(100, 'd'));

  // Truncated by one byte: the seed is incomplete, the archive stays closed.
  Bytes index = BuildPackIndex({Entry("a", kPackPositionBias, 1)}, 5, kKeys);
  index.pop_back();
  WriteBytes("D.idx", index);
  EXPECT_FALSE(IsPackOpen(OpenPackFile(dir.File("D.idx"), dir.File("D.pak"), kKeys)));
  EXPECT_TRUE(errors.Contains("壊れています"));
  errors.Clear();
  WriteBytes("D.idx", {});
  EXPECT_FALSE(IsPackOpen(OpenPackMemory(dir.File("D.idx"), dir.File("D.pak"), kKeys)));
  EXPECT_TRUE(errors.Contains("壊れています"));
  errors.Clear();

  // A name without terminator is left out; the others still work.
  WriteBytes("D.idx", BuildPackIndex({Entry("good", kPackPositionBias, 4), Entry(std::string(24, 'n'), kPackPositionBias, 4),
                                      Entry("also", kPackPositionBias + 4, 4)},
                                     77, kKeys));
  PackArchive pack = OpenPackMemory(dir.File("D.idx"), dir.File("D.pak"), kKeys);
  EXPECT_TRUE(IsPackOpen(pack));
  EXPECT_TRUE(errors.Contains("終端がありません"));
  EXPECT_EQ(ReadMember(pack, true, "GOOD"), "dddd");
  EXPECT_EQ(ReadMember(pack, true, "also"), "dddd");
  // The 23-character lookup would match if the unterminated name had been cut to fit and kept, so
  // this shows the entry was really dropped.
  EXPECT_EQ(ReadMember(pack, true, std::string(23, 'n').c_str()), "<missing>");
}

// Start-up opens its archives ahead on a helper: the step's own open takes
// that archive once; an open that would have reported is left for the step.
TEST(PackArchive, AnArchiveOpenedAheadIsTakenOnceAndOneThatWouldReportIsNot) {
  test::TempDir dir;
  test::ErrorCapture errors;
  const std::string idx = dir.File("P.idx"), pak = dir.File("P.pak");
  // Built with BuildKeys() rather than kKeys, because the prefetches and opens in this test name
  // no keys.
  const Bytes good = BuildPackIndex({Entry("m", kPackPositionBias, 4)}, 9, BuildKeys());
  WriteBytes("P.pak", Bytes{'a', 'b', 'c', 'd'});
  WriteBytes("P.idx", good);
  PrefetchPack(idx, pak, /*memory=*/true);
  // Besides failing, this open must leave the prefetched archive in place, since the open of the
  // right pair below still has to take it.
  EXPECT_FALSE(IsPackOpen(OpenPackFile(idx + ".other", pak))) << "only the same files";
  // With both files gone, the next open can succeed only from what was read ahead, and the one
  // after it must fail. The test counts on the prefetch having read everything by this point.
  std::filesystem::remove(idx);
  std::filesystem::remove(pak);
  PackArchive ahead = OpenPackMemory(idx, pak);
  ASSERT_TRUE(IsPackOpen(ahead)) << "the archive read ahead";
  EXPECT_EQ(ReadMember(ahead, true, "M"), "abcd");
  EXPECT_FALSE(IsPackOpen(OpenPackMemory(idx, pak))) << "taken once";
  errors.Clear();

  Bytes cut = good;
  cut.pop_back();
  WriteBytes("P.pak", Bytes{'a', 'b', 'c', 'd'});
  WriteBytes("P.idx", cut);
  PrefetchPack(idx, pak, /*memory=*/false);
  EXPECT_TRUE(errors.messages().empty()) << "nothing is reported ahead";
  EXPECT_FALSE(IsPackOpen(OpenPackFile(idx, pak)));
  EXPECT_TRUE(errors.Contains("壊れています")) << "the step's own open reports";

  WriteBytes("P.idx", good);
  PrefetchPack(idx, pak, /*memory=*/false);
  DropPackPrefetches();
  // Removing the index alone is enough: without a prefetched copy, the open needs the file and
  // fails.
  std::filesystem::remove(idx);
  EXPECT_FALSE(IsPackOpen(OpenPackFile(idx, pak))) << "a dropped read is not taken";
}

TEST(PackArchive, AnIndexOfAnotherKeyIsRefusedWithTheKeyNamed) {
  test::TempDir dir;
  test::ErrorCapture errors;
  WriteBytes("K.pak", Bytes(100, 'k'));
  WriteBytes("K.idx", BuildPackIndex({Entry("member.bin", kPackPositionBias, 4)}, 31, kKeys));
  // Only the archive key differs, and it has the same length as the right one, so the refusal must
  // come from its content.
  const ArchiveKeys other{"0123456789012345678901234567890123456789012345", kKeys.assetKey, kKeys.seedMask};
  for (bool memory : {false, true}) {
    errors.Clear();
    PackArchive pack = memory ? OpenPackMemory(dir.File("K.idx"), dir.File("K.pak"), other)
                              : OpenPackFile(dir.File("K.idx"), dir.File("K.pak"), other);
    EXPECT_FALSE(IsPackOpen(pack)) << memory;
    EXPECT_TRUE(errors.Contains("アーカイブキーで作られていないか")) << memory;
  }
  // The same two files open under the right key, which rules out damaged files as the cause of the
  // refusals above.
  EXPECT_TRUE(IsPackOpen(OpenPackFile(dir.File("K.idx"), dir.File("K.pak"), kKeys)));
}

TEST(PackArchive, NamesThatHashBelowZeroStayInsideTheTable) {
  // Bytes below 0x20 and above 0x7F (taken as signed) drive the hash below
  // zero; such slots are folded into the table instead of indexing before it.
  test::TempDir dir;
  // A hex escape takes in every hex digit that follows it; the dot after the last byte of each
  // name ends the escape.
  const std::string control = "\x01\x02\x03.gr", sjis = "\x82\xA0\x82\xA2.gr";
  // Guards the premise: if these names hashed to zero or above, the rest of the test would pass
  // without touching the folding.
  ASSERT_LT(PackHash(control), 0);
  ASSERT_LT(PackHash(sjis), 0);
  WriteBytes("N.pak", {'c', 's'});
  WriteBytes("N.idx", BuildPackIndex({Entry(control, kPackPositionBias, 1), Entry(sjis, kPackPositionBias + 1, 1)}, 8, kKeys));
  PackArchive pack = OpenPackMemory(dir.File("N.idx"), dir.File("N.pak"), kKeys);
  EXPECT_EQ(ReadMember(pack, true, control.c_str()), "c");
  EXPECT_EQ(ReadMember(pack, true, sjis.c_str()), "s");
}

TEST(PackArchive, MembersOutsideTheDataFileAreRefused) {
  test::TempDir dir;
  test::ErrorCapture errors;
  WriteBytes("O.pak", Bytes(1000, 'o'));
  // The data file has 1000 bytes. "inside" covers 990 to 999 and ends exactly at the end, so it is
  // still valid. For "negative", subtracting the bias of 5963 from INT64_MIN + 85 would overflow
  // 64 bits, and the size of "huge" turns negative when taken as a signed 32-bit number. Bad
  // ranges are reported when a member is read, by name.
  WriteBytes("O.idx", BuildPackIndex({Entry("inside", kPackPositionBias + 990, 10),
                                      Entry("tail", kPackPositionBias + 995, 10),  // runs 5 bytes past the end
                                      Entry("beyond", kPackPositionBias + 5000, 10),
                                      Entry("below", 100, 10),  // before the first byte
                                      Entry("negative", INT64_MIN + 85, 10),
                                      Entry("huge", kPackPositionBias, 0xFFFFFFF0u)},
                                     3, kKeys));
  Opened a = OpenBoth(dir, "O");
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory variant" : "file variant");
    PackArchive& pack = memory ? a.memory : a.file;
    EXPECT_EQ(ReadMember(pack, memory, "inside"), std::string(10, 'o'));
    for (const char* name : {"tail", "beyond", "below", "negative", "huge"}) {
      errors.Clear();
      EXPECT_EQ(ReadMember(pack, memory, name), "<missing>") << name;
      EXPECT_TRUE(errors.Contains(name)) << name;
    }
  }
  errors.Clear();
  // A 10-byte member does not fit 5 bytes; both variants refuse it with -1 instead of returning
  // its beginning.
  Bytes small(5);
  EXPECT_EQ(ReadPackFile(a.file, "inside", small.data(), small.size(), nullptr), -1);
  EXPECT_EQ(ReadPackMemory(a.memory, "inside", small.data(), small.size()), -1);
  EXPECT_TRUE(errors.Contains("収まりません"));

  // The seek failure names the biased position and its low part minus 5963.
  errors.Clear();
  // The position is 100, and 100 - 5963 = -5863, which as an unsigned 32-bit number is 4294967296
  // - 5863 = 4294961433.
  ReadMember(a.file, false, "below");
  EXPECT_TRUE(errors.Contains("100 4294961433")) << errors.messages()[0];
}

TEST(PackArchive, DataFileShrinkingAfterOpenIsAReadError) {
  test::TempDir dir;
  test::ErrorCapture errors;
  WriteBytes("S.pak", Bytes(5000, 's'));
  WriteBytes("S.idx", BuildPackIndex({Entry("late", kPackPositionBias + 4000, 1000)}, 1, kKeys));
  PackArchive pack = OpenPackFile(dir.File("S.idx"), dir.File("S.pak"), kKeys);
  ASSERT_EQ(ReadMember(pack, false, "late"), std::string(1000, 's'));
  // The member covers 4000 to 4999, so 500 of its 1000 bytes remain. The partial read must count
  // as a failure, and it also shows that the file variant fetches data at each read rather than at
  // open.
  std::filesystem::resize_file(dir.File("S.pak"), 4500);
  EXPECT_EQ(ReadMember(pack, false, "late"), "<missing>");
  EXPECT_TRUE(errors.Contains("読み込み時に"));
}

TEST(PackArchive, MemoryVariantServesDataFilesOverTenMillionBytes) {
  test::TempDir dir;
  Bytes data(10'000'000 + 64, 0);
  // The member starts beyond the ten-millionth byte, so a reader that kept only the first
  // 10,000,000 bytes would fail here.
  std::memcpy(data.data() + 10'000'010, "far away", 8);
  WriteBytes("BIG.pak", data);
  WriteBytes("BIG.idx", BuildPackIndex({Entry("far", kPackPositionBias + 10'000'010, 8)}, 11, kKeys));
  PackArchive pack = OpenPackMemory(dir.File("BIG.idx"), dir.File("BIG.pak"), kKeys);
  EXPECT_EQ(ReadMember(pack, true, "FAR"), "far away");
  ClosePackMemory(pack);
  EXPECT_FALSE(IsPackOpen(pack));
  EXPECT_EQ(ReadMember(pack, true, "far"), "<missing>");
}

TEST(PackArchive, FullTableEndsInsertionsAndReportsOnce) {
  test::TempDir dir;
  test::ErrorCapture errors;
  std::vector<PackEntry> entries;
  for (int i = 0; i < kPackIndexEntries; ++i) entries.push_back(Entry(Cat("m", std::to_string(i)), kPackPositionBias, 1));
  WriteBytes("F.idx", BuildPackIndex(entries, 2, kKeys));
  WriteBytes("F.pak", {'f'});
  PackArchive pack = OpenPackFile(dir.File("F.idx"), dir.File("F.pak"), kKeys);
  ASSERT_TRUE(IsPackOpen(pack));
  ASSERT_EQ(errors.messages().size(), 1u);
  // All 27 failures share one message, which accounts for one entry and counts the other 26.
  EXPECT_TRUE(errors.Contains("ほか 26 個")) << errors.messages()[0];  // 10,000 - 9,973 = 27 left out
  int found = 0;
  for (int i = 0; i < kPackIndexEntries; ++i) found += PackMemberSize(pack, Cat("M", std::to_string(i)).c_str()) == 1;
  // Exactly as many names are found as there are slots: the table fills completely, and every
  // entry placed in it stays reachable by lookup, here under a differently cased name.
  EXPECT_EQ(found, kPackSlotCount);
}

TEST(PackArchive, TenThousandCopiesOfOneNameStillOpen) {
  // Every insertion walks the same probe sequence; each must end, the first
  // copy must win, and the copies that find no slot are reported once.
  test::TempDir dir;
  test::ErrorCapture errors;
  std::vector<PackEntry> entries;
  // The first copy points at 'a' and all the others at 'b', so the byte read back tells whether
  // the first copy won.
  for (int i = 0; i < kPackIndexEntries; ++i) entries.push_back(Entry("same.gr", kPackPositionBias + (i ? 1 : 0), 1));
  WriteBytes("S.idx", BuildPackIndex(entries, 4, kKeys));
  WriteBytes("S.pak", {'a', 'b'});
  PackArchive pack = OpenPackFile(dir.File("S.idx"), dir.File("S.pak"), kKeys);
  ASSERT_TRUE(IsPackOpen(pack));
  EXPECT_EQ(ReadMember(pack, false, "SAME.GR"), "a");
  EXPECT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(ReadMember(pack, false, "other.gr"), "<missing>");
}

TEST(PackArchive, InsertionEndsOnACyclingProbeSequence) {
  // Every slot used: the probe sequence only ever meets used slots, and the
  // insertion must give up instead of probing for ever; lookups stay bounded.
  std::vector<PackEntry> table(kPackIndexEntries);
  // The table is allocated with 10,000 entries, but only the first 9,973 are slots; filling those
  // leaves no free place for an insertion.
  for (int i = 0; i < kPackSlotCount; ++i) table[i] = Entry("used", 0, 1);
  int maxProbe = 0;
  EXPECT_EQ(PackInsert(table.data(), Entry("new.gr", 0, 1), &maxProbe), -1);
  // A failed insertion must not raise the longest probe recorded. As it is still 0, the lookup
  // below is given kPackProbeLimit as its bound instead.
  EXPECT_EQ(maxProbe, 0);
  EXPECT_EQ(PackLookup(table.data(), kPackProbeLimit, "absent"), -1);
}

TEST(PackArchive, ConcurrentReadersGetTheirOwnMembers) {
  test::TempDir dir;
  std::vector<PackEntry> entries;
  Bytes data;
  for (int i = 0; i < 64; ++i) {
    // Member i is 2000 + 13 * i bytes long, each holding the value i, so both length and content
    // identify it. The longest, 2000 + 63 * 13 = 2819 bytes, fits the readers' 4000-byte buffers.
    Bytes member(2000 + i * 13, static_cast<std::uint8_t>(i));
    // data.size() is the member's offset only until its bytes are appended, so the entry has to be
    // built first.
    entries.push_back(Entry(Cat("part", std::to_string(i)), kPackPositionBias + static_cast<std::int64_t>(data.size()),
                            static_cast<std::uint32_t>(member.size())));
    data.insert(data.end(), member.begin(), member.end());
  }
  WriteBytes("C.pak", data);
  WriteBytes("C.idx", BuildPackIndex(entries, 9, kKeys));
  PackArchive pack = OpenPackFile(dir.File("C.idx"), dir.File("C.pak"), kKeys);
  // Each thread counts in its own element, so no lock is needed, and the counts are read only
  // after the joins.
  std::vector<int> bad(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      Bytes buf(4000);
      for (int round = 0; round < 200; ++round) {
        // 7 and 64 share no factor, so any 64 consecutive rounds visit every member once. The 13 *
        // t offset makes the threads read different members in the same round.
        int i = (round * 7 + t * 13) % 64;
        int n = ReadPackFile(pack, Cat("PART", std::to_string(i)).c_str(), buf.data(), buf.size(), nullptr);
        // The length is compared first, so after a failed read buf[n - 1] is never evaluated.
        // Checking both the first and the last byte catches a read that picked up another thread's
        // position.
        if (n != 2000 + i * 13 || buf[0] != i || buf[n - 1] != i) ++bad[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace orvik
