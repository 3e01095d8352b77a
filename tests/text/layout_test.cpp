// Message layout, drawing and reveal with the real faces. Golden pictures
// live in tests/text/golden (ORVIK_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "script/registers.h"
#include "tests/text/text_test_util.h"

namespace orvik::test {
namespace {

// Checks how message text becomes placed characters, and how those are drawn and revealed over
// time. The layout cases pass UTF-8 through Lay, which converts it to Shift JIS and fills lay_,
// and then read positions, colours and codes through At. Golden draws similar text onto a dark
// plane and compares it with a stored picture. The step cases check the arithmetic of the reveal,
// and the reveal cases run ShowMessage against the message plane, with a second thread clicking
// where the wait has to be cut short. Most numbers rest on font 0: a 24-pixel cell, spacing 1,
// line height 24 and line gap 1.
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Red is in the low byte, so this is red 30, green 30, blue 40.
constexpr std::uint32_t kDark = 0x281E1E;

// Gives the first character's code in the form the layout stores: lead byte high, trail byte low.
// A single-byte character has its byte in the high half, as in '(' << 8.
std::uint16_t Code(const char* utf8) {
  const std::string s = Utf8ToSjis(utf8);
  std::uint16_t c = 0;
  CharCodeAt(s.c_str(), &c);
  return c;
}

class LayoutTest : public TextTest {
 protected:
  // Holds the latest layout. A further layout call writes into the same object, so results have to
  // be read through At before it.
  std::unique_ptr<LaidOutText> lay_ = std::make_unique<LaidOutText>();

  // Applies the control sequences, starts from white text with edge colour 1, and returns the
  // number of characters placed.
  int Lay(const std::string& utf8, TextRect rect, int font = 0) {
    const std::string s = Sjis(utf8.c_str());
    return LayoutMessage(font, rect, kWhite, 1, s.c_str(), 1, 255, lay_.get());
  }
  const LaidOutChar& At(int i) const { return lay_->chars[i]; }

  // Draws the text onto a dark plane and compares the rectangle.
  void Golden(const std::string& utf8, TextRect rect, const std::string& name) {
    Plane& p = Filled(2, kDark);
    DrawTextBlended(p, rect, kWhite, Rgb(1, 1, 1), 0, Sjis(utf8.c_str()).c_str(), 0);
    // Takes 4 pixels more at the left, right and bottom and 14 above, where ruby stands.
    // ExpectGolden reads them without a bounds check, so rect needs that much room inside the
    // plane. It compares colours, not the mask.
    ExpectGolden(p, rect.x0 - 4, rect.y0 - 14, rect.x1 - rect.x0 + 8, rect.y1 - rect.y0 + 18, name);
  }
};

// Four characters of 25 pixels fit a line of 100.
constexpr TextRect kFour{10, 20, 110, 200};

TEST_F(LayoutTest, ProhibitedCharacterHangsOnceThenWraps) {
  // The pens of the first four characters are 10, 35, 60 and 85, so the fifth falls on the edge at
  // 110. "。" may not begin a line and stays there; the next one wraps all the same, because one
  // character at most hangs.
  ASSERT_EQ(Lay("あいうえ。。か", kFour), 7);
  EXPECT_EQ(At(4).penX, 110);  // the first "。" hangs past the edge
  EXPECT_EQ(At(4).penY, 20);
  EXPECT_EQ(At(5).penX, 10);   // the second one starts the next line
  EXPECT_EQ(At(5).penY, 20 + 1 + 24);
  EXPECT_EQ(At(6).penX, 35);
  Golden("あいうえ。。か", TextRect{10, 20, 110, 80}, "wrap_hang");
}

TEST_F(LayoutTest, LineBreakKeepsTheRunningLineHeight) {
  ScriptFontCommand(2, 24, 0, 32, 1, 1, 255, 1, 255);
  // The first line mixes line heights 24 and 32 and takes the larger, although "う" is back in font
  // 0. The rows therefore start at 20, 53 and 86.
  ASSERT_EQ(Lay("あ(F:2)い(F:0)う(E)え(E)お", TextRect{10, 20, 300, 200}), 5);
  EXPECT_EQ(At(1).font, 2);
  EXPECT_EQ(At(1).glyph.advance, 33);  // a 32-pixel cell and one pixel of spacing
  EXPECT_EQ(At(3).penX, 10);
  EXPECT_EQ(At(3).penY, 20 + 1 + 32);         // the larger font's height
  EXPECT_EQ(At(4).penY, 20 + 1 + 32 + 1 + 32);  // a break does not reset it
  Golden("あ(F:2)い(F:0)う(E)え", TextRect{10, 20, 150, 100}, "break_larger_font");
}

TEST_F(LayoutTest, TextThatDoesNotFitEndsWithEllipsis) {
  // The bottom, 69, is exactly where a second line ends: 20 + 25 + 24. Of twelve characters eight
  // have room, and the last of these gives way to the ellipsis, 0x8163 in Shift JIS.
  const TextRect twoLines{10, 20, 110, 20 + 25 + 24};
  ASSERT_EQ(Lay("あいうえおかきくけこさし", twoLines), 8);
  EXPECT_EQ(At(7).code, 0x8163);
  EXPECT_EQ(At(7).penY, 45);
  ASSERT_EQ(Lay("あ(E)い(E)う", twoLines), 2);  // a break past the bottom cuts too
  EXPECT_EQ(At(1).code, 0x8163);
  Golden("あいうえおかきくけこさし", twoLines, "ellipsis");
}

TEST_F(LayoutTest, RubyIsPlacedByItsLength) {
  ASSERT_EQ(Lay("(Y:かん)漢(Y:じ)字(Y:ふりが)仮", TextRect{10, 30, 300, 200}), 3);
  struct Expect {
    int count, width;
  };
  // Ruby characters are 10 pixels wide each, the cell of the 8-point font, so the width is 10
  // times the count.
  const Expect e[] = {{2, 20}, {1, 10}, {3, 30}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(At(i).ruby.count, e[i].count) << i;
    EXPECT_EQ(At(i).ruby.width, e[i].width) << i;
  }
  EXPECT_EQ(At(1).ruby.codes[0], Code("じ"));
  Golden("(Y:じ)字(Y:かん)漢(Y:ふりが)仮", TextRect{10, 30, 130, 60}, "ruby");
}

TEST_F(LayoutTest, TooLongRubyIsReportedAndNotDrawn) {
  ErrorCapture errors;
  ASSERT_EQ(Lay("(Y:あいうえお)字", TextRect{10, 30, 300, 200}), 1);
  // count keeps the five characters the text asked for, while width covers three of them, 3 * 10.
  EXPECT_EQ(At(0).ruby.count, 5);
  EXPECT_EQ(At(0).ruby.width, 30);  // only the three kept characters
  Plane& p = Filled(2, kDark);
  DrawTextBlended(p, TextRect{10, 30, 300, 200}, kWhite, 1, 0, Sjis("(Y:あいうえお)字").c_str(), 1);
  EXPECT_TRUE(errors.Contains("ルビ文字として扱える文字数を超えています"));
  // The line starts at row 30, so any mask value in rows 0 to 26 would come from ruby.
  EXPECT_EQ(AlphaCount(p, 0, 0, kW, 27), 0);
}

TEST_F(LayoutTest, ColourEdgeFontAndResetSequences) {
  // C sets the text colour, S the edge colour and F the font, each from the next character on. The
  // unknown (Q:x) is dropped without placing a character, which leaves five.
  ASSERT_EQ(Lay("白(C:255,0,0)赤(S:0,0,255)青(F:9)小(R)元(Q:x)", TextRect{10, 20, 300, 200}), 5);
  EXPECT_EQ(At(0).textColour, kWhite);
  EXPECT_EQ(At(1).textColour, Rgb(255, 0, 0));
  EXPECT_EQ(At(2).edgeColour, Rgb(0, 0, 255));
  EXPECT_EQ(At(3).font, 9);
  EXPECT_EQ(At(4).textColour, kWhite);  // reset to what the message started with
  EXPECT_EQ(At(4).edgeColour, 1u);
  EXPECT_EQ(At(4).font, 0);
  // Without applying controls the sequences are parsed and skipped.
  LayoutMessage(0, TextRect{10, 20, 300, 200}, kWhite, 1, Sjis("(C:255,0,0)赤").c_str(), 0, 255, lay_.get());
  EXPECT_EQ(lay_->count, 1);
  EXPECT_EQ(At(0).textColour, kWhite);
  Golden("白(C:255,0,0)赤(S:0,0,255)青(C:0,200,0)緑", TextRect{10, 20, 130, 50}, "colours");
}

TEST_F(LayoutTest, VariablesAreSubstituted) {
  ASSERT_EQ(CreateRegister("_num", kRegisterKindInt), 1);
  ASSERT_EQ(InsertRegister("_num", -12, nullptr), 1);
  ASSERT_EQ(CreateRegister("_who", kRegisterKindChar), 1);
  ASSERT_EQ(InsertRegister("_who", 0, Sjis("太郎").c_str()), 1);
  // Each name ends at the "(" that follows it. -12 becomes three full-width characters, so the
  // count is 1 + 3 + 2 + 1 = 7.
  ASSERT_EQ(Lay("値_num(C:0,255,0)_who(R)。", TextRect{10, 20, 300, 200}), 7);
  const char* expected[] = {"値", "－", "１", "２", "太", "郎", "。"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(At(i).code, Code(expected[i])) << i;
  EXPECT_EQ(At(4).textColour, Rgb(0, 255, 0));  // the string keeps the surrounding colour
  EXPECT_EQ(At(6).textColour, kWhite);
  // Inserted characters pause by one step only.
  LayoutMessage(0, TextRect{10, 20, 300, 200}, kWhite, 1, Sjis("_num").c_str(), 1, 255, lay_.get());
  // The third inserted character lags two full steps of 255, at -510.
  EXPECT_EQ(At(2).level, -2 * 255);
  Golden("値は_num", TextRect{10, 20, 160, 50}, "variable");
}

TEST_F(LayoutTest, BadInputIsReportedAndLayoutGoesOn) {
  ErrorCapture errors;
  // The unknown name places nothing and the break after it still works, which leaves "あ" and "い".
  EXPECT_EQ(Lay("あ_nope(E)い", TextRect{10, 20, 300, 200}), 2);
  EXPECT_TRUE(errors.Contains("_nopeの変数名で検索できませんでした"));
  EXPECT_EQ(Lay("あい\r\nう", TextRect{10, 20, 300, 200}), 2);  // layout stops at the return
  EXPECT_TRUE(errors.Contains("メッセージボックス内のリターンは禁止されています"));
  // 99 is past the end of the 20-slot table, so the sequence changes nothing and the font stays 0.
  EXPECT_EQ(Lay("あ(F:99)い", TextRect{10, 20, 300, 200}), 2);
  EXPECT_EQ(At(1).font, 0);
  EXPECT_EQ(Lay("(no closing", TextRect{10, 20, 600, 200}), 11);  // an unclosed "(" is a character
}

TEST_F(LayoutTest, LiteralTextIsNotInterpreted) {
  // The angle brackets are not placed. Between them stand 9 characters of "(C:1,2,3)" and 2 of
  // "_x", so "x" has index 10 and "あ" makes twelve.
  ASSERT_EQ(Lay("<(C:1,2,3)_x>あ", TextRect{10, 20, 600, 200}), 12);
  EXPECT_EQ(At(0).code, '(' << 8);
  EXPECT_EQ(At(10).code, 'x' << 8);
  EXPECT_EQ(At(0).textColour, kWhite);
}

TEST_F(LayoutTest, OverlongTextIsCutAtTheLimits) {
  std::string many;
  // The rectangles are huge so that neither wrapping nor the ellipsis cuts the text first. The
  // limit counts bytes: 4096 make 2048 two-byte characters or 4096 single-byte ones.
  for (int i = 0; i < 3000; ++i) many += "\x82\xA0";  // 6000 bytes: only 4096 are read
  EXPECT_EQ(LayoutMessage(0, TextRect{0, 0, 1 << 30, 1 << 30}, kWhite, 1, many.c_str(), 1, 255, lay_.get()), 2048);
  std::string ones(5000, 'a');
  EXPECT_EQ(LayoutMessage(0, TextRect{0, 0, 1 << 30, 1 << 30}, kWhite, 1, ones.c_str(), 1, 255, lay_.get()), 4096);
}

TEST_F(LayoutTest, MeasureTextGivesTheBoundingBox) {
  const TextRect box = MeasureText(TextRect{10, 20, 300, 200}, 0, Sjis("あい").c_str());
  EXPECT_EQ(box.x0, 10);
  EXPECT_EQ(box.y0, 20);
  // 35 is the second pen, 10 + 25; 22 is that glyph's right edge counted from its pen, and 3 is a
  // margin, giving 60. Empty text gives an all-zero box instead of one at the rectangle's corner.
  EXPECT_EQ(box.x1, 35 + 22 + 3);
  EXPECT_EQ(box.y1, 20 + 24 + 3);
  const TextRect empty = MeasureText(TextRect{10, 20, 300, 200}, 0, "");
  EXPECT_EQ(empty.x0 + empty.y0 + empty.x1 + empty.y1, 0);
}

TEST_F(LayoutTest, FullWidthNumbers) {
  struct Case {
    std::int32_t value;
    int digits, pad;
    const char* expected;
  };
  // digits is a minimum: -1 asks for none, and 123 with 2 is not cut. The sign is not counted, so
  // -5 with 3 gets two spaces and then the sign. INT_MIN is included because its magnitude does
  // not fit an int.
  const Case cases[] = {
      {-12, -1, 0, "－１２"},  {0, -1, 0, "０"},       {7, 3, 1, "００７"},
      {7, 3, 0, "　　７"},     {-5, 3, 0, "　　－５"}, {123, 2, 1, "１２３"},
      {INT_MIN, -1, 0, "－２１４７４８３６４８"},
  };
  for (const Case& c : cases) {
    // Starting from "x" shows that the number is appended and earlier text kept.
    std::string out = "x";
    EXPECT_EQ(FormatFullWidthNumber(&out, c.value, c.digits, c.pad), 1);
    std::string want = "x";
    want.append(Sjis(c.expected));
    EXPECT_EQ(out, want) << c.value;
  }
}

class RevealStepsTest : public LayoutTest {
  std::string CharStateLines() override { return "CHARWAIT-0=7\r\n"; }
};

TEST_F(RevealStepsTest, CountRevealSteps) {
  struct Case {
    const char* text;
    int fade, steps;
  };
  // The pause replaces the one step of "、": 1 + 7 + 1 and the finishing step make 10. With fade,
  // 255 / 12 rounds up to 22, plus one is 23; starting 64 lower, (255 + 64) / 12 rounds up to 27,
  // plus one is 28.
  const Case cases[] = {
      {"あいう", 0, 4},  // one character per step, one more to finish
      {"あ、い", 0, 10}, // 、 pauses seven steps
      {"あ", 1, 23},     // 22 steps of 12 to reach 255
      {"あい", 1, 28},   // the second starts 64 lower
      {"", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountRevealSteps(TextRect{0, 0, 300, 200}, 0, Sjis(c.text).c_str(), c.fade), c.steps) << c.text;
}

TEST_F(RevealStepsTest, StepIntervalFromSpeedFadeAndVoice) {
  // MessageStepInterval is not handed a rectangle, so the live state has to hold one wide enough
  // for the text to stay on one line.
  LiveState().textDisplay.textRect = TextRectRecord{0, 0, 300, 200};
  struct Case {
    int speed, fade, sync, voice;
    const char* text;
    int interval;
  };
  const Case cases[] = {
      {50, 0, 0, 0, "あいう", 50},     {50, 1, 0, 0, "あいう", 12},
      {100, 1, 1, 0, "あいう", 0},     {50, 0, 1, 900, "あいう", 300},  // 900 / (4 - 1)
      {50, 1, 1, 2000, "あ", 100},     // 2000 / (23 - 3)
      {50, 0, 0, 900, "あいう", 50},   // sync off
  };
  for (const Case& c : cases) {
    Settings().mesSpeed = c.speed;
    Settings().messageFade = c.fade;
    Settings().voiceSync = c.sync;
    EXPECT_EQ(MessageStepInterval(Sjis(c.text).c_str(), c.voice), c.interval) << c.speed << " " << c.voice;
  }
}

class RevealTest : public LayoutTest {};

TEST_F(RevealTest, IntervalZeroShowsTheMessageAtOnce) {
  Settings().messageFade = 0;
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  // The mask is cleared first so that the full-strength pixels counted below can come from this
  // message alone.
  ClearAlphaRect(mp, 0, 0, kW, kH);
  const std::string text = Sjis("あいうえお");
  ASSERT_EQ(ShowMessage(TextRect{0, 0, kW, kH}, TextRect{10, 20, 300, 200}, kWhite, 0, 0, 0, text.c_str(), 0, 1, 1), 1);
  // The last character is there at full strength.
  int full = 0;
  // The fifth pen is 10 + 4 * 25 = 110, so columns 110 to 134 and rows 20 to 43 are the last
  // character's cell.
  for (int y = 20; y < 44; ++y)
    for (int x = 110; x < 135; ++x) full += Alpha(mp, x, y) == 255;
  EXPECT_GT(full, 20);
}

TEST_F(RevealTest, ClickDuringTheRevealShowsItWhole) {
  Settings().messageFade = 1;
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  const std::string text = Sjis("あいうえおかきくけこ");
  // ShowMessage blocks the calling thread, so the click has to come from another one. Click holds
  // the button until the press is taken, or for about a second at most.
  std::thread player([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Click();
  });
  const auto start = std::chrono::steady_clock::now();
  // 10 characters at 200 ms a step would take over 15 seconds.
  const int shown = ShowMessage(TextRect{0, 0, kW, kH}, TextRect{10, 20, 300, 200}, kWhite, 0, 0, 200, text.c_str(), 0, 1, 1);
  const auto took = std::chrono::steady_clock::now() - start;
  // Joined before the latch is read at the end, so that the press and its release are both over by
  // then.
  player.join();
  EXPECT_EQ(shown, 1);
  EXPECT_LT(took, std::chrono::seconds(5));
  int full = 0;
  for (int y = 20; y < 44; ++y)
    for (int x = 185; x < 235; ++x) full += Alpha(mp, x, y) == 255;  // the last two characters
  EXPECT_GT(full, 50);
  EXPECT_EQ(TakePressLatch(kAnySlot, 1, nullptr), 0);  // the click was taken by the reveal
}

TEST_F(RevealTest, SlowRevealDrawsPartialLevels) {
  Settings().messageFade = 1;
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  const std::string text = Sjis("あいう");
  std::thread player([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Click();
  });
  // Watch the first character while the reveal runs: its alpha rises by steps.
  std::atomic<int> seenPartial{0};
  std::thread watcher([&] {
    // Looks for at least 100 ms. At 20 ms a step and 12 levels a step, alpha passes 200 only after
    // 17 steps, about 340 ms, so what is seen before the click is partial.
    for (int i = 0; i < 100; ++i) {
      const int a = *mp.MaskAt(13, 30);
      if (a > 0 && a < 200) seenPartial = 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ShowMessage(TextRect{0, 0, kW, kH}, TextRect{10, 20, 300, 200}, kWhite, 0, 0, 20, text.c_str(), 0, 1, 1);
  player.join();
  watcher.join();
  EXPECT_EQ(seenPartial.load(), 1);
}

}  // namespace
}  // namespace orvik::test
