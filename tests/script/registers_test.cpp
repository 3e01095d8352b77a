// Script registers: the four tables, element syntax, system registers and the
// operand readers, run on the live records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "state/state.h"
#include "script/registers.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// Calls the register functions directly on the live state and global images, with no script
// running. Setup zeroes both images, which leaves the tables empty, and small helpers then create
// and fill registers through the same calls that the tests examine. Many tests run a table of
// cases and check the result together with the captured error reports, clearing the capture
// between cases so that a report belongs to the case at hand. The later tests strain the tables:
// filling them up, damaging their counts, passing random text and using them from several threads.
constexpr int kInt = kRegisterKindInt;
constexpr int kChar = kRegisterKindChar;
using Text = std::optional<std::string>;

// The user settings block is addressed by byte offset.
std::int32_t SettingAt(int offset) {
  // The copy through memcpy allows any byte offset, without regard to alignment or to the type of
  // the field there. The offset is not checked, so it must leave four bytes inside the settings
  // block.
  std::int32_t v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&LiveGlobal().settings) + offset, sizeof v);
  return v;
}
void SetSettingAt(int offset, std::int32_t v) {
  std::memcpy(reinterpret_cast<unsigned char*>(&LiveGlobal().settings) + offset, &v, sizeof v);
}

class Registers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&LiveState(), 0, sizeof(StateImage));
    std::memset(&LiveGlobal(), 0, sizeof(GlobalImage));
    SetQuickSaveAvailable(false);
  }
  // Puts the flag back for whichever test runs next, since a test may have switched it on.
  void TearDown() override { SetQuickSaveAvailable(false); }

  static void Make(const std::string& name, int kind) { ASSERT_EQ(CreateRegister(name, kind), 1) << name; }
  static void Set(const std::string& name, std::int32_t v) { ASSERT_EQ(InsertRegister(name, v, nullptr), 1) << name; }
  // The number 0 is passed along with the text. For an "@" name the Int table is tried first, so
  // using this on a global Int register would store that 0 and drop the text.
  static void SetText(const std::string& name, const std::string& text) {
    ASSERT_EQ(InsertRegister(name, 0, text.c_str()), 1) << name;
  }
  bool Reported(const std::string& fragment) const { return errors_.Contains(fragment); }
  std::size_t ReportCount() const { return errors_.messages().size(); }

  test::TempDir dir_;
  test::ErrorCapture errors_;
};

TEST_F(Registers, NamesIgnoreCaseAndFreshRegistersAreEmpty) {
  Make("_Count", kInt);
  Make("@Title", kChar);
  EXPECT_EQ(IntOperand("_count[7]"), 0);
  EXPECT_EQ(CharOperand("@TITLE"), Text(""));
  Set("_COUNT[3]", 11);
  EXPECT_EQ(IntOperand("_count[3]"), 11);
  EXPECT_EQ(IntOperand("_CoUnT[3]"), 11);
  EXPECT_EQ(RegisterKind("_count"), kInt);
  // Stored lower-cased, with the prefix, in the slot layout of the save files.
  bool found = false;
  // Searches the whole table, so the test does not depend on which slot the register was given.
  for (const IntRegisterRecord& r : LiveState().localInt) found |= r.used == 1 && std::strcmp(r.name, "_count") == 0;
  EXPECT_TRUE(found);
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(Registers, ElementIndicesMayBeNumbersRegistersAndElements) {
  Make("_a", kInt);
  Make("_i", kInt);
  Make("@flags", kInt);
  Set("_i", 5);  // element 0
  Set("_i[1]", 2);
  Set("_a", 100);  // element 0
  Set("_a[2]", 22);
  Set("_a[5]", 55);
  Set("_a[22]", 9);
  Set("@flags[5]", 7);
  Set("@flags[_a[2]]", 8);  // element 22
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"_a[_i]", 55},          // index from a register (element 0 of _i)
      {"_a", 100},             // no brackets: element 0
      {"_a[0]", 100},
      {"_a[ 5 ]", 55},         // blanks inside the brackets are dropped
      {"_a[_i[1]]", 22},       // index from an element
      {"_a[_a[_i[1]]]", 9},    // nested twice
      {"@flags[_i]", 7},       // a global element indexed by a local register
      {"@flags[22]", 8},
      {"_a[2]tail", 22},       // text after the closing bracket is not part of the element
      {"_a[]", 100},           // an empty index reads as 0
      {"_a[TRUE]", 0},         // index 1
  };
  // The deepest case resolves from the inside out: _i[1] is 2, _a[2] is 22 and _a[22] is 9. The
  // values set above are chosen as valid indices for the next step, so a wrong step ends at a
  // different number.
  for (const Case& c : cases) EXPECT_EQ(IntOperand(c.text), c.value) << c.text;
  EXPECT_EQ(ReportCount(), 0u);
}

// A literal is read as far as its digits go, and a value too large is held at the limit of 32
// bits. A missing register gives -1 and exactly one report; since -1 can also be a proper value,
// only the report tells the two apart. The numbered option names need one digit: none or two make
// the name unknown.
TEST_F(Registers, IntOperandOfLiteralsAndMissingNames) {
  struct Case {
    const char* text;
    std::int32_t value;
    const char* message;  // fragment of the expected report, or nullptr for none
  } cases[] = {
      {"12abc", 12, nullptr},
      {"abc", 0, nullptr},
      {"  -7", -7, nullptr},
      {"+5", 5, nullptr},
      {"TRUE", 1, nullptr},
      {"FALSE", 0, nullptr},
      {"true", 0, nullptr},  // only the upper-case words are truth values
      {"", 0, nullptr},
      {"99999999999", std::numeric_limits<std::int32_t>::max(), nullptr},
      {"-99999999999", std::numeric_limits<std::int32_t>::min(), nullptr},
      {"_nothing", -1, "→_nothing←はローカルInt変数として宣言されていません"},
      {"_nothing[3]", -1, "→_nothing[3]←はローカルInt変数として宣言されていません"},
      {"@nothing", -1, "→@nothing←はグローバル変数として宣言されていません"},
      {":NoSuchFlg", -1, "→:NoSuchFlg←はシステムInt変数として宣言されていません"},
      {":NamePrefix", -1, "→:NamePrefix←はシステムInt変数として宣言されていません"},
      {":OptionNum", -1, "システムInt変数として宣言されていません"},
      {":OptionNum12", -1, "システムInt変数として宣言されていません"},
  };
  for (const Case& c : cases) {
    errors_.Clear();
    EXPECT_EQ(IntOperand(c.text), c.value) << c.text;
    if (c.message == nullptr) {
      EXPECT_EQ(ReportCount(), 0u) << c.text;
    } else {
      EXPECT_TRUE(Reported(c.message)) << c.text;
      EXPECT_EQ(ReportCount(), 1u) << c.text;
    }
  }
}

// An empty optional has two sources: the bare upper-case word NULL, which is no error, and a
// register that is missing or holds no text, which is reported. Quotes switch the lookup off, so
// "_s" in quotes stays the two characters _s.
TEST_F(Registers, CharOperandForms) {
  Make("_s", kChar);
  Make("@g", kChar);
  SetText("_s", "local text");
  SetText("@g", Utf8ToSjis("全体"));
  SetText(":NamePrefix", "[");
  const std::string sjisLiteral = Utf8ToSjis("こんにちは_s");
  struct Case {
    std::string text;
    Text value;
    const char* message;
  } cases[] = {
      {"NULL", std::nullopt, nullptr},
      {"null", Text("null"), nullptr},
      {"\"quoted, text\"", Text("quoted, text"), nullptr},
      {"\"\"", Text(""), nullptr},
      {"\"_s\"", Text("_s"), nullptr},         // a quoted name is a literal
      {"plain", Text("plain"), nullptr},
      {sjisLiteral, Text(sjisLiteral), nullptr},  // a lead byte first: always a literal
      {"_s", Text("local text"), nullptr},
      {"_S", Text("local text"), nullptr},
      {"@g", Text(Utf8ToSjis("全体")), nullptr},
      {":nameprefix", Text("["), nullptr},
      {":NAMESUFFIX", Text(""), nullptr},
      {"_missing", std::nullopt, "_missingはローカルChar変数として宣言されていません"},
      {"@missing", std::nullopt, "@missingはローカルChar変数として宣言されていません"},
      {":SkipFlg", std::nullopt, ":SkipFlgはシステムChar変数として宣言されていません"},
  };
  for (const Case& c : cases) {
    errors_.Clear();
    EXPECT_EQ(CharOperand(c.text), c.value) << c.text;
    if (c.message == nullptr) {
      EXPECT_EQ(ReportCount(), 0u) << c.text;
    } else {
      EXPECT_TRUE(Reported(c.message)) << c.text;
    }
  }
}

TEST_F(Registers, CharOperandInPlaceRewritesTheField) {
  Make("_s", kChar);
  SetText("_s", "0123456789");
  char field[64] = "_s";
  EXPECT_STREQ(CharOperandInPlace(field, sizeof field), "0123456789");
  char quoted[64] = "\"abc\"";
  EXPECT_STREQ(CharOperandInPlace(quoted, sizeof quoted), "abc");
  char null[8] = "NULL";
  EXPECT_EQ(CharOperandInPlace(null, sizeof null), nullptr);
  // A value larger than the caller's buffer is cut, never written past it.
  char small[6] = "_s";
  // Six bytes hold five characters and the terminator, so the ten-character value ends after the
  // 4.
  EXPECT_STREQ(CharOperandInPlace(small, sizeof small), "01234");
}

// A name belongs to one kind only: @both exists as Int and is refused as Char too, in any letter
// case, and an index behind the name does not make it a new one. Counting the prefix, an Int name
// may have 66 characters and a Char name 63; the two overlong cases are one character beyond that.
TEST_F(Registers, CreationIsRefusedForUsedBadAndOverlongNames) {
  Make("@both", kInt);
  Make("_text", kChar);
  struct Case {
    std::string name;
    int kind;
    const char* message;
  } cases[] = {
      {"@both", kChar, "InsertRegister : →@both←既に変数名として使われています"},
      {"@BOTH", kInt, "既に変数名として使われています"},
      {"_text", kInt, "既に変数名として使われています"},
      {"_text[4]", kInt, "既に変数名として使われています"},
      {"count", kInt, "count : 変数名の最初は必ず_(ｱﾝﾀﾞｰﾊﾞｰ)もしくは@を入れてください"},
      {":SkipFlg", kInt, "変数名の最初は必ず"},
      {"", kInt, "変数名の最初は必ず"},
      {"_kind", 2, "CreateRegister : RegFlgの値が不正です"},
      {"_" + std::string(66, 'i'), kInt, "変数名として長すぎます"},
      {"_" + std::string(63, 'c'), kChar, "変数名として長すぎます"},
  };
  for (const Case& c : cases) {
    errors_.Clear();
    EXPECT_EQ(CreateRegister(c.name, c.kind), 0) << c.name;
    EXPECT_TRUE(Reported(c.message)) << c.name;
  }
  // The longest names that fit their slots.
  EXPECT_EQ(CreateRegister("_" + std::string(65, 'i'), kInt), 1);
  EXPECT_EQ(CreateRegister("@" + std::string(62, 'c'), kChar), 1);
  EXPECT_EQ(IntOperand("_" + std::string(65, 'i')), 0);
}

// Element 9 is checked because a creation that cleared only the first element would let the old 99
// show through. The loop covers a local and a global Int register, the part after it a local text,
// deleted under a different letter case.
TEST_F(Registers, DeleteThenCreateGivesAClearedRegister) {
  for (const char* name : {"_r", "@r"}) {
    Make(name, kInt);
    Set(std::string(name) + "[9]", 99);
    EXPECT_EQ(DeleteRegister(name), 1);
    EXPECT_EQ(RegisterKind(name), -1);
    Make(name, kInt);
    EXPECT_EQ(IntOperand(std::string(name) + "[9]"), 0) << name;
  }
  Make("_t", kChar);
  SetText("_t", "old");
  EXPECT_EQ(DeleteRegister("_T"), 1);
  Make("_t", kChar);
  EXPECT_EQ(CharOperand("_t"), Text(""));

  errors_.Clear();
  EXPECT_EQ(DeleteRegister("_gone"), 0);
  EXPECT_TRUE(Reported("DeleteRegister : _goneの名前での変数が見つかりません"));
  EXPECT_EQ(DeleteRegister("gone"), 0);
  EXPECT_TRUE(Reported("gone : 変数ではありません"));
}

// Asking for the kind is a silent question: an unknown name gives -1 without a report, unlike
// reading it. :MesSpeed gives -1 as well, although IntOperand can read it, because it cannot be
// written.
TEST_F(Registers, RegisterKindOfEveryFamily) {
  Make("_i", kInt);
  Make("_s", kChar);
  Make("@gi", kInt);
  Make("@gs", kChar);
  struct Case {
    const char* name;
    int kind;
  } cases[] = {
      {"_i", kInt},          {"_I[3]", kInt},        {"_s", kChar},       {"@gi", kInt},
      {"@gs", kChar},        {"_missing", -1},       {"@missing", -1},    {"plain", -1},
      {":NamePrefix", kChar}, {":namesuffix", kChar}, {":SkipFlg", kInt},  {":AutoFlg", kInt},
      {":SuperSkipFlg", kInt}, {":MesSpeed", -1},     {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(RegisterKind(c.name), c.kind) << c.name;
  EXPECT_EQ(ReportCount(), 0u);
}

// For a "_" name the text argument picks the table: with a text it is looked up as Char, without
// one as Int, and a register of the other kind counts as not found. For an "@" name the table that
// holds it decides, so the text given for @gn[4] is ignored and 44 is stored.
TEST_F(Registers, InsertRegisterChoosesTheTable) {
  Make("_n", kInt);
  Make("_s", kChar);
  Make("@gn", kInt);
  Make("@gs", kChar);
  EXPECT_EQ(InsertRegister("_s", 0, "text"), 1);
  EXPECT_EQ(InsertRegister("@gs", 0, "global"), 1);
  EXPECT_EQ(InsertRegister("@gn[4]", 44, "ignored"), 1);  // "@": the Int table comes first
  EXPECT_EQ(CharOperand("_s"), Text("text"));
  EXPECT_EQ(CharOperand("@gs"), Text("global"));
  EXPECT_EQ(IntOperand("@gn[4]"), 44);
  EXPECT_EQ(InsertRegister("_s", 0, nullptr), 0);  // "_" without a text is an Int element
  EXPECT_TRUE(Reported("InsertRegister : _sの名前での変数が見つかりません"));
  EXPECT_EQ(InsertRegister("_n", 0, "text"), 0);  // "_" with a text is a Char register
  EXPECT_EQ(InsertRegister("@gs", 3, nullptr), 1);  // no text: the Char register becomes empty
  EXPECT_EQ(CharOperand("@gs"), Text(""));

  errors_.Clear();
  EXPECT_EQ(InsertRegister("plain", 1, nullptr), 0);
  EXPECT_TRUE(Reported("InsertRegister : →plain←変数ではありません"));
  EXPECT_TRUE(Reported("InsertRegister : plainの名前での変数が見つかりません"));
}

// The field is read straight from the record as well as through IntOperand, so a value kept in
// some other place would not pass. :AutoIntLayer and :IntLayerStop store 1 for these non-zero
// values, 5 and -2, while :MesHistoryFlg keeps its 3. Option numbers take four bytes each from
// offset 184, which puts number 9 at 184 + 36 = 220.
TEST_F(Registers, SystemRegistersReadAndWriteTheirRecordFields) {
  struct Case {
    const char* name;
    std::int32_t written;
    std::int32_t stored;
    std::int32_t (*field)();
  } cases[] = {
      {":MesHistoryFlg", 3, 3, [] { return LiveState().mesHistoryFlg; }},
      {":AutoIntLayer", 5, 1, [] { return LiveState().autoIntLayer; }},
      {":IntLayerStop", -2, 1, [] { return static_cast<std::int32_t>(LiveState().intLayerStop); }},
      {":GameCount", 12, 12, [] { return LiveGlobal().gameCount; }},
      {":SuperSkipFlg", 1, 1, [] { return LiveState().superSkipFlg; }},
      {":SkipFlg", 1, 1, [] { return LiveState().skipFlg; }},
      {":autoflg", 1, 1, [] { return LiveState().autoFlg; }},
      {":SceneFlg", 140, 140, [] { return LiveState().sceneFlg; }},
      {":HFlg", 2, 2, [] { return LiveState().hFlg; }},
      {":RightClickFlg", 1, 1, [] { return LiveState().rightClickFlg; }},
      {":MouseWaitSleepTime", 16, 16, [] { return LiveState().mouseWaitSleepTime; }},
      {":OptionNum0", 70, 70, [] { return SettingAt(184); }},
      {":OptionNum9", 79, 79, [] { return SettingAt(184 + 36); }},
      {":LocalOptionNum0", 80, 80, [] { return LiveState().localOptionNum[0]; }},
      {":LOCALOPTIONNUM9", 89, 89, [] { return LiveState().localOptionNum[9]; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsertRegister(c.name, c.written, nullptr), 1) << c.name;
    EXPECT_EQ(c.field(), c.stored) << c.name;
    EXPECT_EQ(IntOperand(c.name), c.stored) << c.name;
  }
  EXPECT_EQ(InsertRegister(":AutoIntLayer", 0, nullptr), 1);
  EXPECT_EQ(LiveState().autoIntLayer, 0);
  EXPECT_EQ(ReportCount(), 0u);
}

// These names can be read but not written: the attempt to store 7 is reported as an unknown name,
// and the second read must still give the value of the source.
TEST_F(Registers, ReadOnlySystemRegistersFollowTheirSources) {
  SetSettingAt(8, 1);    // effect speed
  SetSettingAt(20, 50);  // message speed
  SetSettingAt(36, 1);   // keep skip after choices
  SetSettingAt(84, 1);   // automatic cursor movement
  LiveGlobal().systemMenuFlg = 1;
  SetQuickSaveAvailable(true);
  struct Case {
    const char* name;
    std::int32_t value;
  } cases[] = {
      {":EffectSpeedFlg", 1}, {":MesSpeed", 50},     {":SelectEndFlg", 1},
      {":MouseAutoMoveFlg", 1}, {":SystemMenuFlg", 1}, {":QuickSaveFlg", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntOperand(c.name), c.value) << c.name;
    errors_.Clear();
    EXPECT_EQ(InsertRegister(c.name, 7, nullptr), 0) << c.name;
    EXPECT_TRUE(Reported("の名前での変数が見つかりません")) << c.name;
    EXPECT_EQ(IntOperand(c.name), c.value) << c.name;
  }
  SetQuickSaveAvailable(false);
  EXPECT_EQ(IntOperand(":QuickSaveFlg"), 0);
}

TEST_F(Registers, NameAffixesAreShortTexts) {
  EXPECT_EQ(InsertRegister(":NameSuffix", 0, Utf8ToSjis("」").c_str()), 1);
  EXPECT_EQ(std::string(LiveGlobal().nameSuffix), Utf8ToSjis("」"));
  // 40 characters do not fit the 31 of the field: cut at a character boundary
  // (15 two-byte characters), reported.
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += Utf8ToSjis("名");
  EXPECT_EQ(InsertRegister(":NamePrefix", 0, longText.c_str()), 1);
  EXPECT_EQ(CharOperand(":NamePrefix"), Text(longText.substr(0, 30)));
  EXPECT_TRUE(Reported("文字列が長すぎる"));
  // A null text empties the affix and counts as success, as it does for a global Char register.
  EXPECT_EQ(InsertRegister(":NamePrefix", 0, nullptr), 1);
  EXPECT_EQ(CharOperand(":NamePrefix"), Text(""));
}

// All 100 elements get a non-zero value first, and the whole state image is compared after each
// refused write, so a stray store anywhere in it would show. In _a[_b[-5]] the inner element
// already fails, and the whole operand must then fail too, not fall back to some valid element of
// _a. The index of 300 digits is refused for its length.
TEST_F(Registers, BadIndicesAreReportedAndChangeNothing) {
  Make("_a", kInt);
  Make("_b", kInt);
  for (int i = 0; i < 100; ++i) Set("_a[" + std::to_string(i) + "]", i + 1);
  const StateImage before = LiveState();
  struct Case {
    std::string name;
    const char* message;
  } cases[] = {
      {"_a[100]", "範囲にありません"},
      {"_a[-1]", "範囲にありません"},
      {"_a[_b[-5]]", "範囲にありません"},
      {"_a[" + std::string(300, '1') + "]", "添字が長すぎます"},
  };
  for (const Case& c : cases) {
    errors_.Clear();
    EXPECT_EQ(IntOperand(c.name), -1) << c.name;
    EXPECT_TRUE(Reported(c.message)) << c.name;
    errors_.Clear();
    EXPECT_EQ(InsertRegister(c.name, 12345, nullptr), 0) << c.name;
    EXPECT_TRUE(Reported(c.message)) << c.name;
    EXPECT_EQ(std::memcmp(&before, &LiveState(), sizeof(StateImage)), 0) << c.name;
  }
  // A bracket inside the index is counted, so this is the element _b[_b[0]] = 0.
  EXPECT_EQ(IntOperand("_a[_b[_b[0]]]"), 1);
}

// The slot keeps 254 characters of the 300. In the second text 253 single bytes are followed by a
// two-byte character: it would need 255, so it is dropped whole and 253 remain.
TEST_F(Registers, LongTextsAreCutToTheSlot) {
  Make("_s", kChar);
  std::string text(300, 'x');
  EXPECT_EQ(InsertRegister("_s", 0, text.c_str()), 1);
  EXPECT_EQ(CharOperand("_s"), Text(std::string(254, 'x')));
  EXPECT_TRUE(Reported("文字列が長すぎる"));
  // A two-byte character is never split by the cut.
  std::string sjis = std::string(253, 'y') + Utf8ToSjis("字");
  EXPECT_EQ(InsertRegister("_s", 0, sjis.c_str()), 1);
  EXPECT_EQ(CharOperand("_s"), Text(std::string(253, 'y')));
}

TEST_F(Registers, ShiftJisNamesWorkIncludingBracketTrailBytes) {
  // "ー" is 0x81 0x5B: its trail byte is "[" and must not start an index.
  const std::string names[] = {Utf8ToSjis("_ゲーム"), Utf8ToSjis("@好感度"), Utf8ToSjis("_ソース")};
  for (const std::string& name : names) {
    Make(name, kInt);
    // Writing element 3 and then reading both 3 and the bare name shows where the name ends: a
    // name cut at a trail byte would not lead back to the same element.
    Set(name + "[3]", 33);
    EXPECT_EQ(IntOperand(name + "[3]"), 33);
    EXPECT_EQ(IntOperand(name), 0);
    EXPECT_EQ(RegisterKind(name), kInt);
  }
  const std::string text = Utf8ToSjis("_テキスト");
  Make(text, kChar);
  SetText(text, "v");
  EXPECT_EQ(CharOperand(text), Text("v"));
  EXPECT_EQ(ReportCount(), 0u);
}

// The test sets bounds for the capacity, more than 40 and at most 97 Char registers, not an exact
// number. After the deletions, free slots lie between used ones; a search that gave up at the
// first free slot would lose the registers behind it.
TEST_F(Registers, FullTablesRefuseAndDeletionsHideNothing) {
  // Fill the local Char table until it refuses.
  std::vector<std::string> made;
  for (int i = 0; i < 200; ++i) {
    std::string name = "_c" + std::to_string(i);
    if (CreateRegister(name, kChar) == 0) break;
    made.push_back(name);
  }
  ASSERT_GT(made.size(), 40u);
  ASSERT_LE(made.size(), 97u);
  EXPECT_TRUE(Reported("Char変数として持てる数の上限を超えています\nRegisterDelete命令でChar変数を削除してください"));
  EXPECT_GE(LiveState().localCharCount, 1);
  EXPECT_LE(LiveState().localCharCount, 97);
  // Each register holds its own name as text, so two names that shared a slot would be noticed
  // when they are read back.
  for (std::size_t i = 0; i < made.size(); ++i) SetText(made[i], made[i]);
  // Free every other register; the rest stay reachable past the free slots.
  for (std::size_t i = 0; i < made.size(); i += 2) EXPECT_EQ(DeleteRegister(made[i]), 1);
  for (std::size_t i = 1; i < made.size(); i += 2) EXPECT_EQ(CharOperand(made[i]), Text(made[i])) << made[i];
  EXPECT_EQ(CreateRegister("_again", kChar), 1);

  // The global Int table, filled the same way.
  int ints = 0;
  while (ints < 2000 && CreateRegister("@i" + std::to_string(ints), kInt) == 1) ++ints;
  EXPECT_GT(ints, 400);
  EXPECT_LE(ints, 997);
  EXPECT_TRUE(Reported("Int変数として持てる数の上限を超えています"));
  // ints has not counted the refused attempt, so ints - 1 is the last register that was created;
  // its highest element, 99, must work as well.
  Set("@i" + std::to_string(ints - 1) + "[99]", 5);
  EXPECT_EQ(IntOperand("@i" + std::to_string(ints - 1) + "[99]"), 5);
}

// The count is part of the saved record and may therefore hold any number after a load. Lookups
// must survive negative, zero and huge values: they may miss _x, which gives -1, but must not
// return anything else, and _y must never be found.
TEST_F(Registers, DamagedProbeCountsStayInsideTheTables) {
  Make("_x", kInt);
  Set("_x[1]", 4);
  for (std::int32_t p : {-5, 0, 1000000, std::numeric_limits<std::int32_t>::max()}) {
    LiveState().localIntCount = p;
    std::int32_t v = IntOperand("_x[1]");
    EXPECT_TRUE(v == 4 || v == -1) << p;  // a count of 0 hides the register, no more
    EXPECT_EQ(IntOperand("_y"), -1);
  }
  // Names without a terminator in a loaded record are read within their field.
  IntRegisterRecord& r = LiveState().localInt[0];
  r.used = 1;
  std::memset(r.name, 'z', sizeof r.name);
  // The count still holds the largest value from the loop's last pass. The name field consists of
  // z to its last byte, so a comparison that waited for a terminator would run on into the
  // register's values.
  EXPECT_EQ(IntOperand("_zz"), -1);
}

// Local registers live in the state image and global ones in the global image, so the reset
// touches only the first. Copying the saved image back is enough to find _l again, since lookups
// work on the image itself.
TEST_F(Registers, LocalResetKeepsGlobalsAndRecordsCarryTheTables) {
  Make("_l", kInt);
  Make("@g", kInt);
  Set("_l[2]", 2);
  Set("@g[2]", 3);
  const StateImage saved = LiveState();
  ResetLocalRegisters();
  EXPECT_EQ(LiveState().localIntCount, 0);
  EXPECT_EQ(RegisterKind("_l"), -1);
  EXPECT_EQ(IntOperand("@g[2]"), 3);
  // Restoring the record brings the registers back: there is no other copy.
  std::memcpy(&LiveState(), &saved, sizeof(StateImage));
  EXPECT_EQ(IntOperand("_l[2]"), 2);
}

TEST_F(Registers, SystemRegisterListNamesEveryRegister) {
  int readable = 0;
  for (const SystemRegisterInfo& r : SystemRegisters()) {
    ASSERT_EQ(r.name[0], ':');
    std::string name = r.name;
    // An entry ending in %d stands for a numbered family; one member, such as :OptionNum4, is
    // tried for it.
    if (name.size() > 2 && name.substr(name.size() - 2) == "%d") name.replace(name.size() - 2, 2, "4");
    if (r.kind == kInt) {
      errors_.Clear();
      IntOperand(name);
      EXPECT_EQ(ReportCount(), 0u) << name;
      ++readable;
    } else {
      EXPECT_TRUE(CharOperand(name).has_value()) << name;
    }
  }
  // The sum agrees with the tests above: eleven single registers that can be written, six
  // read-only ones and the two option families, counted once each.
  EXPECT_EQ(readable, 19);
}

// Garbage arguments (as a broken script would pass them) are reported or
// read as literals, never a crash; run under the sanitizers this also checks
// that nothing is read or written outside the tables.
TEST_F(Registers, GarbageArgumentsNeverBreakTheTables) {
  Make("_a", kInt);
  Make("@s", kChar);
  // Favours the characters with a meaning in names, indices and expressions, plus bytes that are
  // lead or trail bytes in Shift-JIS. Drawing from sizeof - 1 leaves out the terminator, so no
  // text contains a zero byte.
  const char alphabet[] = "_@:[] ,+-*/%<>=!&|^\"0123456789aAsS\x81\x5B\xE0\xFC\x40";
  // A fixed start value makes each run produce the same texts, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int length = static_cast<int>(next() % 40);
    // Every fiftieth text has 300 to 699 bytes, more than a name or a text slot can hold.
    if (round % 50 == 0) length = 300 + static_cast<int>(next() % 400);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[next() % (sizeof alphabet - 1)]);
    IntOperand(text);
    CharOperand(text);
    RegisterKind(text);
    EvaluatePostfix(text);
    switch (next() % 4) {
      // The kinds run from 0 to 2, and 2 is not a valid kind, so the refusal is exercised along
      // with the two real ones.
      case 0: CreateRegister(text, static_cast<int>(next() % 3)); break;
      case 1: InsertRegister(text, 1, (next() % 2) != 0 ? text.c_str() : nullptr); break;
      case 2: DeleteRegister(text); break;
      default: break;
    }
  }
  // The tables still work after all that.
  ResetLocalRegisters();
  // The rounds may have left local registers behind; the reset before this line makes sure that
  // the creation does not meet a full table.
  Make("_after", kInt);
  Set("_after[99]", 3);
  EXPECT_EQ(IntOperand("_after[99]"), 3);
}

// Each operation runs whole under the register lock: threads that create,
// fill, read and delete registers in the same tables never see each other's
// half-done work.
TEST_F(Registers, ConcurrentUseKeepsTheTablesConsistent) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  for (int t = 0; t < kThreads; ++t) {
    Make("_own" + std::to_string(t), kInt);
    Make("@own" + std::to_string(t), kChar);
  }
  // The threads only count their failures; the one check on the total comes after all of them have
  // been joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string own = "_own" + std::to_string(t);
      const std::string text = "@own" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        // Seven names are used in turn, and each round deletes its own, or the creation seven
        // rounds later would be refused. As 7 is odd, a name returns with the other kind: i = 0
        // creates it with kind 0, i = 7 with kind 1. The thread number in the name keeps threads
        // from touching each other's registers, while the tables themselves are shared.
        const std::string temp = "_tmp" + std::to_string(t) + "_" + std::to_string(i % 7);
        if (CreateRegister(temp, i % 2) != 1) ++failures;
        if (InsertRegister(own + "[" + std::to_string(i % 100) + "]", i, nullptr) != 1) ++failures;
        if (IntOperand(own + "[" + std::to_string(i % 100) + "]") != i) ++failures;
        std::string value = std::to_string(t * 100000 + i);
        if (InsertRegister(text, 0, value.c_str()) != 1) ++failures;
        if (CharOperand(text) != Text(value)) ++failures;
        // The element was set to i just before, so i + 1 is due; any other result would mean that
        // another thread's work had reached this register.
        if (EvaluatePostfix(own + "[" + std::to_string(i % 100) + "],1,+") != i + 1) ++failures;
        if (DeleteRegister(temp) != 1) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ReportCount(), 0u);
}

}  // namespace
}  // namespace orvik
