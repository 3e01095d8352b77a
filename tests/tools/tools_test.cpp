// orvik-tool end to end: what it writes is read by the Python reference and by
// the engine, what the reference writes is read by it, and every refusal
// names its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "tests/archive/reference_runner.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReadBytes;
using test::RunReference;
using test::WriteBytes;

// Keys unlike the build settings, so that a tool ignoring its options fails.
const std::string kArchiveKey = "ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210zyxwvutsrq";
const std::string kAssetKey = "k3Y!x9Qe";
// The same number as in kKeys below, once as text for the command line and once as a value for the
// engine. The two must be changed together.
const std::string kSeedMask = "0x13579BDF";
// Built from the two strings above, so it has to stay below them: variables at namespace scope in
// one file are initialized in the order they are written.
const ArchiveKeys kKeys{kArchiveKey, kAssetKey, 0x13579BDF};

struct Result {
  int status;
  std::string output;  // standard output and standard error
};

// Paths in args are relative to the folder of the test's TempDir, which must exist before the
// first call.
Result Tool(const std::vector<std::string>& args) {
  Result r;
  r.status = test::RunCommand(test::BinDir() + "/orvik-tool", args, &r.output, true);
  return r;
}

TEST(PackTool, ArchivesGoBothWaysWithTheReference) {
  test::TempDir dir;
  dir.Write("in/Title.BMP", "title picture bytes");
  // Large enough that the member after it starts beyond 65535, so an offset cut to 16 bits would
  // show.
  dir.Write("in/se_01.ogg", std::string(70000, 's'));
  dir.Write("in/abcdefghijklmnopqrstu.w", "twenty-three characters");  // the longest name that fits
  // The seed has its highest bit set and is no palindrome of bytes, so a sign error or a wrong
  // byte order shows in the stored value.
  Result made = Tool({"pack", "create", "--archive-key", kArchiveKey, "--seed", "0x80000001", "CGPACK",
                      "in/Title.BMP", "in/se_01.ogg", "in/abcdefghijklmnopqrstu.w"});
  ASSERT_EQ(made.status, 0) << made.output;

  // Add only queues a job and returns the number under which its output is fetched later. Nothing
  // runs before Run, so the archive must be complete by then.
  test::ReferenceBatch batch;
  int list = batch.Add({"pack-list", kArchiveKey, "CGPACK"});
  batch.Add({"pack-read", kArchiveKey, "CGPACK", "TITLE.bmp", "title.out"});
  batch.Add({"pack-read", kArchiveKey, "CGPACK", "abcdefghijklmnopqrstu.w", "long.out"});
  ASSERT_TRUE(batch.Run());
  // Members lie one behind the other in the order given: 0 + 19 = 19, then 19 + 70000 = 70019. The
  // folder "in/" is dropped and the case of the name is kept.
  EXPECT_EQ(batch.Output(list), "Title.BMP 0 19\nse_01.ogg 19 70000\nabcdefghijklmnopqrstu.w 70019 23\n");
  EXPECT_EQ(dir.Read("title.out"), "title picture bytes");
  EXPECT_EQ(dir.Read("long.out"), "twenty-three characters");
  // The index is exactly the format's size; the seed is stored in its last four bytes.
  Bytes index = ReadBytes("CGPACK.idx");
  ASSERT_EQ(index.size(), static_cast<std::size_t>(kPackIndexFileSize));
  // 0x80000001 stored with the lowest byte first.
  EXPECT_EQ(Bytes(index.end() - 4, index.end()), (Bytes{0x01, 0x00, 0x00, 0x80}));

  // The engine reads the tool's archive with the same keys.
  PackArchive pack = OpenPackMemory(dir.File("CGPACK.idx"), dir.File("CGPACK.pak"), kKeys);
  std::string buf(70000, '\0');
  // The result is the number of bytes read, and the name is found although its case differs from
  // the stored se_01.ogg.
  ASSERT_EQ(ReadPackMemory(pack, "SE_01.OGG", buf.data(), buf.size()), 70000);
  EXPECT_EQ(buf, std::string(70000, 's'));

  // And the tool reads the reference's archive: duplicates, case, first member at 5963.
  dir.Write("a1", "first alpha");
  dir.Write("a2", "second alpha");
  // Alpha.dat and ALPHA.DAT are one name to a lookup, which ignores case. The reference stores
  // both all the same.
  ASSERT_EQ(RunReference({"pack-create", kArchiveKey, "4242", "REF", "Alpha.dat=a1", "ALPHA.DAT=a2", "z.gr=a2"}), 0);
  Result listed = Tool({"pack", "list", "--archive-key", kArchiveKey, "REF"});
  ASSERT_EQ(listed.status, 0) << listed.output;
  // The list shows the second of the two as well, though a lookup by name never reaches it.
  EXPECT_NE(listed.output.find("ALPHA.DAT"), std::string::npos);
  Result got = Tool({"pack", "extract", "--archive-key", kArchiveKey, "REF", "alpha.DAT", "alpha.out"});
  ASSERT_EQ(got.status, 0) << got.output;
  // The member stored first wins.
  EXPECT_EQ(dir.Read("alpha.out"), "first alpha");

  // An empty archive from the reference lists nothing; an extract finds nothing.
  ASSERT_EQ(RunReference({"pack-create", kArchiveKey, "1", "NONE"}), 0);
  Result empty = Tool({"pack", "list", "--archive-key", kArchiveKey, "NONE"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.output, "");
  EXPECT_NE(Tool({"pack", "extract", "--archive-key", kArchiveKey, "NONE", "x", "x.out"}).status, 0);

  // Without the key option the build's key applies, which does not decipher it.
  Result wrongKey = Tool({"pack", "extract", "REF", "alpha.dat", "wrong.out"});
  EXPECT_NE(wrongKey.status, 0);
}

TEST(PackTool, RefusesWhatTheFormatCannotHold) {
  test::TempDir dir;
  dir.Write("ok.txt", "ok");
  dir.Write("abcdefghijklmnopqrstuvw.x", "24 characters");
  dir.Write("名前.txt", "not ASCII");
  dir.Write("empty.txt", "");
  dir.Write("sub/OK.TXT", "same name, other case");
  // The files are offered together in one create command; the reason is a piece of the message
  // that must appear.
  struct Case {
    std::vector<std::string> files;
    std::string reason;
  } cases[] = {
      {{"ok.txt", "abcdefghijklmnopqrstuvw.x"}, "at most 23"},
      {{"名前.txt"}, "printable ASCII"},
      {{"empty.txt"}, "empty"},
      {{"ok.txt", "sub/OK.TXT"}, "already stored"},
  };
  // The last case gives two different paths with one base name. As only the base name is stored
  // and case does not count, sub/OK.TXT collides with ok.txt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = {"pack", "create", "BAD"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    Result r = Tool(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
  }
  // An archive key has exactly 46 characters, and the message has to say so.
  EXPECT_NE(Tool({"pack", "create", "--archive-key", "too short", "BAD", "ok.txt"}).output.find("46"),
            std::string::npos);

  // One more file than there are hash slots.
  std::vector<std::string> args = {"pack", "create", "FULL"};
  // The <= makes it one more than the slots. All arguments are the same file, whose second use
  // would be refused as a duplicate, so a message with 9973 shows that the count is checked first.
  for (int i = 0; i <= kPackSlotCount; ++i) args.push_back("ok.txt");
  Result full = Tool(args);
  EXPECT_NE(full.status, 0);
  EXPECT_NE(full.output.find("9973"), std::string::npos) << full.output;
}

TEST(ScriptTool, CompiledScriptsMatchTheReference) {
  test::TempDir dir;
  // Mixed line ends, a label after blanks, Japanese text, no final line end.
  const std::string source =
      "$start\n"
      "#主人公=voice01,1\r\n"
      "&1\"「こんにちは」\"\n"
      "  $分岐_2\n"
      "%";
  dir.Write("s.txt", source);
  Result r = Tool({"script", "compile", "--asset-key", kAssetKey, "s.txt", "s.dat"});
  ASSERT_EQ(r.status, 0) << r.output;

  std::string labels;
  ASSERT_EQ(RunReference({"script-read", kAssetKey, "s.dat", "plain.bin"}, &labels), 0);
  // What the compiler must make of it: every line ends in CR LF, also the last one that had no
  // end, and the blanks before the second label stay.
  std::string expected = Utf8ToSjis("$start\r\n#主人公=voice01,1\r\n&1\"「こんにちは」\"\r\n  $分岐_2\r\n%\r\n");
  // A body of odd length gets one more line feed, so the length is always even.
  if (expected.size() % 2) expected += "\n";  // keeps the seed byte out of the scramble
  EXPECT_EQ(dir.Read("plain.bin"), expected);
  // The offset is that of the $ itself, not of the blanks before it, counted in Shift-JIS bytes.
  // The search is sound on such text because the second byte of a double-byte character is 0x40 or
  // higher, never the 0x24 of a $.
  const std::size_t second = expected.find("$", 1);
  EXPECT_EQ(labels, "start 0\n分岐_2 " + std::to_string(second) + "\n");

  // The engine's loader reads it as well.
  Bytes file = ReadBytes("s.dat");
  // The buffers have the full capacity of the format, since the length of the body is known only
  // from the value SplitScriptFile returns.
  Bytes table(kScriptLabelTableSize), body(kScriptBodyCapacity);
  int n = SplitScriptFile(file.data(), file.size(), table.data(), body.data(), body.size(), "s.dat", kKeys);
  ASSERT_EQ(n, static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(body.begin(), body.begin() + n), expected);

  // Decompiling and compiling again gives the same file.
  Result back = Tool({"script", "decompile", "--asset-key", kAssetKey, "s.dat", "back.txt"});
  ASSERT_EQ(back.status, 0) << back.output;
  EXPECT_NE(back.output.find("分岐_2"), std::string::npos);
  ASSERT_EQ(Tool({"script", "compile", "--asset-key", kAssetKey, "back.txt", "again.dat"}).status, 0);
  // Byte for byte, so the label table and the padding have to come out the same as well.
  EXPECT_EQ(ReadBytes("again.dat"), file);

  // Source already in Shift-JIS.
  dir.Write("sjis.txt", Utf8ToSjis("$start\n#主人公=voice01,1\r\n&1\"「こんにちは」\"\n  $分岐_2\n%"));
  ASSERT_EQ(Tool({"script", "compile", "--asset-key", kAssetKey, "--encoding", "cp932", "sjis.txt", "sjis.dat"}).status, 0);
  // The text is the same as above in another encoding, so the compiled file must be identical too.
  EXPECT_EQ(ReadBytes("sjis.dat"), file);
}

TEST(ScriptTool, DecompilesReferenceScripts) {
  test::TempDir dir;
  test::ReferenceBatch batch;
  std::vector<std::string> bodies;
  // Odd and even bodies, and last bytes that seed with 0 and with negative values.
  for (std::string body : {std::string("&1\"a\"\r\n"), std::string("&1\"ab\"\r\n"), std::string("$x\r\n%\x81"),
                           std::string("$x\r\n%\x9F\xFF"), std::string("%\r\n\0", 4), std::string("$x\r\n%\xE0")}) {
    // The current size is the number of this body, which is why the push_back comes last. The
    // second loop finds the files again by that number.
    std::string name = std::to_string(bodies.size());
    dir.Write(name + ".body", body);
    // Each file is given the label x at offset 0, even where the body has no $x line, so every
    // listing must show it.
    batch.Add({"script-build", kAssetKey, name + ".body", name + ".dat", "x=0"});
    batch.Add({"script-read", kAssetKey, name + ".dat", name + ".plain"});
    bodies.push_back(body);
  }
  ASSERT_TRUE(batch.Run());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const std::string name = std::to_string(i);
    SCOPED_TRACE(name);
    // With cp932 the text is written without conversion, which allows a byte comparison even for
    // bodies that are not valid text.
    Result r = Tool({"script", "decompile", "--asset-key", kAssetKey, "--encoding", "cp932", name + ".dat", name + ".txt"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The yardstick is what the reference reads from the same file, not the body that went in.
    EXPECT_EQ(dir.Read(name + ".txt"), dir.Read(name + ".plain"));
    EXPECT_NE(r.output.find("x "), std::string::npos) << r.output;
  }
}

TEST(ScriptTool, EveryViolatedLimitNamesTheLine) {
  test::TempDir dir;
  std::string many;
  for (int i = 0; i < 101; ++i) many += "$L" + std::to_string(i) + "\n";
  std::string huge = "$start\n";
  while (huge.size() < 520000) huge += "&1\"" + std::string(200, 'a') + "\"\n";
  // The expected text includes file, line and, for a bad character, the column. In the emoji case
  // &, 1 and the quote come first, giving column 4.
  struct Case {
    const char* what;
    std::string source;
    std::string expected;
  } cases[] = {
      {"long label", "&1\n$" + std::string(32, 'n') + "\n", "bad.txt:2: error: label name has 32 bytes"},
      {"empty label", "$\n", "bad.txt:1: error: label without a name"},
      {"duplicate label", "$a\n$b\n$a\n", "bad.txt:3: error: label $a is defined twice"},
      {"101 labels", many, "bad.txt:101: error: more than 100 labels"},
      {"body too large", huge, "passes 500000 bytes"},
      {"character outside Shift-JIS", "$a\n&1\"\xF0\x9F\x98\x80\"\n", "bad.txt:2:4: error: the character"},
      {"NUL byte", std::string("$a\n\0\n", 5), "bad.txt:2:1: error: a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("bad.txt", c.source);
    Result r = Tool({"script", "compile", "bad.txt", "bad.dat"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
  // 31-byte names and exactly 100 labels are fine.
  std::string hundred = std::string(1, '$').append(31, 'n').append("\n");
  // Counting from 1 adds 99 labels to the 31-byte one already there, which makes exactly 100.
  for (int i = 1; i < 100; ++i) hundred += "$L" + std::to_string(i) + "\n";
  dir.Write("ok.txt", hundred);
  Result ok = Tool({"script", "compile", "ok.txt", "ok.dat"});
  EXPECT_EQ(ok.status, 0) << ok.output;

  // Shorter than the label table at the head of a compiled script, whose size the message has to
  // name.
  dir.Write("short.dat", std::string(100, 'x'));
  Result shortFile = Tool({"script", "decompile", "short.dat", "short.txt"});
  EXPECT_NE(shortFile.status, 0);
  EXPECT_NE(shortFile.output.find("3600"), std::string::npos) << shortFile.output;
}

TEST(GrTool, ImagesGoBothWaysWithTheReference) {
  test::TempDir dir;
  // A small 24-bit bitmap (60 x 50): the two headers, then a gradient with repeats.
  Bytes bmp = {'B', 'M'};
  // Appends a number to the bitmap with its lowest byte first, as the headers of a Windows bitmap
  // want it.
  auto le32 = [&bmp](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  };
  // A row is 60 * 3 = 180 bytes, already a multiple of 4 and so without padding; 50 rows make
  // 9000. The two headers take 14 + 40 = 54.
  le32(54 + 9000);
  le32(0);
  le32(54);
  le32(40);
  le32(60);
  le32(50);
  // Two 16-bit fields in one call: 1 lands in the low half, 24 in the high half.
  le32(1 | (24 << 16));  // planes, bits per pixel
  // Size, width, height and the combined field take 16 bytes; six zeros bring the info header to
  // its 40.
  for (int i = 0; i < 6; ++i) le32(0);
  // Of every 211 bytes the first 100 change only once in 40, which gives runs to compress, while
  // the rest change at each step. The cast keeps the low 8 bits.
  for (int i = 0; i < 9000; ++i) bmp.push_back(static_cast<std::uint8_t>(i % 211 < 100 ? i / 40 : i * 7));
  WriteBytes("pic.bmp", bmp);
  test::ReferenceBatch batch;
  // The ends of the byte range and 0x80, the first value that is negative in a signed char.
  for (int seed : {0, 0x80, 0xFF}) {
    std::string s = std::to_string(seed);
    Result r = Tool({"gr", "encode", "--asset-key", kAssetKey, "--seed-mask", kSeedMask, "--seed", s, "pic.bmp",
                     "ours" + s + ".gr"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The seed is stored as the last byte of the file.
    EXPECT_EQ(ReadBytes("ours" + s + ".gr").back(), seed);
    batch.Add({"gr-decode", kAssetKey, kSeedMask, "ours" + s + ".gr", "ours" + s + ".bmp"});
    // Both directions are queued here: the reference decodes the tool's file and encodes one for
    // the tool to decode after Run.
    batch.Add({"gr-encode", kAssetKey, kSeedMask, s, "pic.bmp", "theirs" + s + ".gr"});
  }
  ASSERT_TRUE(batch.Run());
  for (int seed : {0, 0x80, 0xFF}) {
    std::string s = std::to_string(seed);
    SCOPED_TRACE(s);
    EXPECT_EQ(ReadBytes("ours" + s + ".bmp"), bmp);
    Result r = Tool({"gr", "decode", "--asset-key", kAssetKey, "--seed-mask", kSeedMask, "theirs" + s + ".gr",
                     "theirs" + s + ".bmp"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadBytes("theirs" + s + ".bmp"), bmp);
  }
  // Wrong keys are caught, not written as garbage silently.
  Result wrong = Tool({"gr", "decode", "--asset-key", "AAAAAAAA", "--seed-mask", kSeedMask, "theirs0.gr", "w.bmp"});
  // The message is what counts here; the exit status is not checked.
  EXPECT_NE(wrong.output.find("asset key"), std::string::npos) << wrong.output;
  dir.Write("empty.gr", "");
  EXPECT_NE(Tool({"gr", "decode", "empty.gr", "e.bmp"}).status, 0);
  // The seed is a single byte, so 256 is the first value that does not fit.
  EXPECT_NE(Tool({"gr", "encode", "--seed", "256", "pic.bmp", "x.gr"}).status, 0);
  EXPECT_NE(Tool({"gr", "encode", "--seed-mask", "0", "pic.bmp", "x.gr"}).status, 0);
}

// A bitmap header for the refusal cases: 40-byte info header, `bits` bits.
Bytes BitmapOf(int width, int height, int bits, std::size_t pixelBytes) {
  // The caller works out pixelBytes, including the padding of rows to 4 bytes; nothing in here
  // checks it against width, height and bits.
  Bytes b = {'B', 'M'};
  auto le32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  le32(static_cast<std::uint32_t>(54 + pixelBytes));
  le32(0);
  le32(54);
  le32(40);
  le32(static_cast<std::uint32_t>(width));
  // A negative height wraps to its two's complement, so -8 is written as 0xFFFFFFF8. That is how a
  // bitmap says its rows run from top to bottom.
  le32(static_cast<std::uint32_t>(height));
  le32(1 | (static_cast<std::uint32_t>(bits) << 16));
  for (int i = 0; i < 6; ++i) le32(0);
  b.resize(b.size() + pixelBytes, 0x55);
  return b;
}

// Most cases run on a file that is wrong in one respect, so that the reason given can be pinned
// down. The checks at the end prove that GOOD and s.dat were sound and only the keys were not.
TEST(Tools, RefuseWhatIsNotTheirInputWithAReasonAndAHint) {
  test::TempDir dir;
  // Real files made with the test keys, and garbage.
  dir.Write("in/a.txt", "member a");
  ASSERT_EQ(Tool({"pack", "create", "--archive-key", kArchiveKey, "--seed", "9", "GOOD", "in/a.txt"}).status, 0);
  dir.Write("s.txt", "$start\n&1\"hello\"\n%\n");
  ASSERT_EQ(Tool({"script", "compile", "--asset-key", kAssetKey, "s.txt", "s.dat"}).status, 0);
  std::string noise;
  // A fixed formula, so the garbage is the same in each run. It has the exact size of an index:
  // NOISE.idx passes the length check and fails by its content, while the 1000 bytes of SHORT.idx
  // fail by length.
  for (int i = 0; i < kPackIndexFileSize; ++i) noise.push_back(static_cast<char>((i * 7919 + (i >> 5) * 31) & 0xFF));
  dir.Write("NOISE.idx", noise);
  dir.Write("NOISE.pak", noise.substr(0, 5000));
  dir.Write("SHORT.idx", noise.substr(0, 1000));
  dir.Write("SHORT.pak", "x");
  dir.Write("noise.dat", noise.substr(0, 20000));
  dir.Write("sound.wav", "RIFF\x24\x00\x00\x00WAVEfmt " + std::string(200, '\x01'));
  // Eight 1-bit pixels fill one byte, padded to 4, and 8 rows make 32.
  WriteBytes("onebit.bmp", BitmapOf(8, 8, 1, 32));
  WriteBytes("wide.bmp", BitmapOf(kMaxImageSide + 1, 1, 24, 3 * (kMaxImageSide + 1)));
  // Each side is below 8192, but 3000 * 2001 * 3 = 18009000 bytes pass the limit of 18000000, so
  // this reaches the check of the total size.
  WriteBytes("huge.bmp", BitmapOf(3000, 2001, 24, 3000u * 3 * 2001));
  WriteBytes("topdown.bmp", BitmapOf(8, -8, 24, 8 * 8 * 3));
  dir.Write("quote.txt", "$start\n&1\"no end\n%\n");
  dir.Write("number.txt", "$start\n777(1)\n%\n");

  struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"pack", "list", "NOISE"}, "does not decipher to a pack index with this archive key (is --archive-key right?"},
      {{"pack", "list", "SHORT"}, "SHORT.idx is not a pack index: it has 1000 bytes"},
      {{"pack", "list", "GOOD"}, "is --archive-key right?"},
      {{"pack", "extract", "GOOD", "a.txt", "out.txt"}, "is --archive-key right?"},
      {{"pack", "extract", "NOISE", "a.txt", "out.txt"}, "does not decipher to a pack index"},
      {{"script", "decompile", "s.dat", "back.txt"}, "is --asset-key right?"},
      {{"script", "decompile", "noise.dat", "back.txt"}, "noise.dat does not read as script text"},
      {{"script", "compile", "quote.txt", "q.dat"}, "quote.txt:2: error: the message text is not closed"},
      {{"script", "compile", "number.txt", "n.dat"}, "number.txt:2: error: \"777\" is not a command number"},
      {{"gr", "encode", "sound.wav", "x.gr"}, "sound.wav is not a usable bitmap: not a Windows bitmap"},
      {{"gr", "encode", "onebit.bmp", "x.gr"}, "a bitmap the engine does not read: 1-bit pixels"},
      {{"gr", "encode", "wide.bmp", "x.gr"}, "no plane is larger than 8192"},
      {{"gr", "encode", "huge.bmp", "x.gr"}, "the engine decodes images of at most 18000000"},
      {{"gr", "encode", "topdown.bmp", "x.gr"}, "top-down bitmaps are not read"},
      {{"gr", "decode", "noise.dat", "x.bmp"}, "is the asset key"},
  };
  for (const Case& c : cases) {
    // The trace reads three arguments, so every case in the table needs at least that many.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const Result r = Tool(c.args);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
  }
  // Nothing was written by a refused command.
  for (const char* out : {"out.txt", "back.txt", "x.gr", "x.bmp", "q.dat", "n.dat"}) {
    // This must stay ahead of the last command of the test, which writes back.txt rightfully.
    EXPECT_FALSE(FileExists(dir.File(out))) << out;
  }
  // With the right keys the same files are read.
  EXPECT_EQ(Tool({"pack", "list", "--archive-key", kArchiveKey, "GOOD"}).status, 0);
  EXPECT_EQ(Tool({"script", "decompile", "--asset-key", kAssetKey, "s.dat", "back.txt"}).status, 0);
}

TEST(Tools, VersionShowsAFingerprintOfTheKeysNotTheKeys) {
  const Result r = Tool({"--version"});
  EXPECT_EQ(r.status, 0);
  // Computed in the test itself from the build's keys, so the test and the tool have to be built
  // with the same ones.
  const std::string fingerprint = KeyFingerprint(BuildKeys());
  EXPECT_EQ(fingerprint.size(), 8u);
  EXPECT_NE(r.output.find("(keys " + fingerprint + ")"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(BuildKeys().assetKey), std::string::npos);
  // Other keys must give another fingerprint, otherwise it could not tell two builds apart.
  EXPECT_NE(KeyFingerprint(kKeys), fingerprint);
  // The hash is SHA-256 (the standard test vector).
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// These cases fail while the command line is read, so the files they name need not exist.
TEST(ToolCommandLine, DispatchAndOptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"pack"}, "needs a subcommand"},
      {{"pack", "zip"}, "unknown subcommand zip"},
      {{"pack", "list", "--asset-key", "k3Y!x9Qe", "X"}, "unknown option --asset-key"},
      {{"pack", "list", "X", "--archive-key", kArchiveKey}, "options go before the arguments"},
      {{"script", "compile", "--encoding", "latin1", "a", "b"}, "utf-8 or cp932"},
      {{"gr", "decode", "only-one"}, "wrong number of arguments"},
  };
  // The option --asset-key belongs to other commands, and pack list must refuse it by name instead
  // of ignoring it. An option after the first argument is refused as well, not taken for a file
  // name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Result r = Tool(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
  EXPECT_EQ(Tool({"--help"}).status, 0);
}

}  // namespace
}  // namespace orvik
