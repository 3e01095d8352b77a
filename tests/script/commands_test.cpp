// Commands over values, timers, the message text and the history, run from
// small scripts on thread 0.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/encoding.h"
#include "state/state.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

class Commands : public test::ScriptRunTest {
 protected:
  // A register that cannot be read gives "<null>", which keeps it distinct from one holding an
  // empty text.
  static std::string Text(const std::string& name) { return CharOperand(name).value_or("<null>"); }
};

TEST_F(Commands, TextValues) {
  // Command 54 copies from a first to a last position, both counted from 0 and inclusive, so 2 to
  // 3 of "abcdef" is "cd". "_ok3" is set to 5 beforehand, so the 0 checked below must have been
  // written by the command.
  Run("50(\"_s\",1)\r\n50(\"_s2\",1)\r\n50(\"_ok\",0)\r\n"
      "54(\"_s\",\"abcdef\",2,3,_ok)\r\n"
      "50(\"_ok3\",0)\r\n_ok3=5\r\n54(\"_s2\",\"abcdef\",6,7,_ok3)\r\n"
      "50(\"_tail\",1)\r\n54(\"_tail\",\"abcdef\",4,99,_ok)\r\n"
      "50(\"_fw\",1)\r\n57(\"_fw\",-42,5)\r\n50(\"_fw2\",1)\r\n57(\"_fw2\",1234,-1)\r\n"
      "50(\"_fw3\",1)\r\n57(\"_fw3\",7,2000000000)\r\n"
      "50(\"_f\",1)\r\n59(\"_f\",\"%s=%d\",\"Taro\",5,0,0,0)\r\n"
      "50(\"_g\",1)\r\n50(\"_name\",1)\r\n52(\"_name\",\"Hanako\")\r\n"
      "59(\"_g\",\"%n|%5s|%-3d|%x|%p|%999d|%99999999999d|%%\",_name,_ok,255,1,2)\r\n"
      "50(\"_eq\",0)\r\n50(\"_ne\",0)\r\n58(_eq,\"abc\",\"abc\")\r\n58(_ne,\"abc\",\"abd\")\r\n"
      "50(\"_t\",0)\r\n173(_t,\"12abc\")\r\n50(\"_big\",0)\r\n173(_big,\"99999999999\")\r\n"
      "50(\"_low\",0)\r\n173(_low,\"-99999999999\")\r\n50(\"_h\",1)\r\n59(\"_h\",\"%d\",\"88888888888\",0,0,0,0)\r\n%");
  EXPECT_EQ(Text("_s"), "cd");
  EXPECT_EQ(Int("_ok"), 1);
  EXPECT_EQ(Int("_ok3"), 0) << "first at the end of the text";
  EXPECT_EQ(Text("_s2"), "");
  EXPECT_EQ(Text("_tail"), "ef") << "a last position beyond the text ends with it";
  // The width 5 covers the digits only: three blanks and two digits, with the sign added on top. A
  // negative width, as for "_fw2", pads nothing.
  EXPECT_EQ(SjisToUtf8(Text("_fw")), "　　　－４２");
  EXPECT_EQ(SjisToUtf8(Text("_fw2")), "１２３４");
  // An absurd digit count is a full register of blanks and the digit.
  EXPECT_EQ(Text("_fw3").size(), 254u);
  // 254 bytes are 127 full-width characters, so the digit is the pair at offset 252.
  EXPECT_EQ(SjisToUtf8(Text("_fw3").substr(252)), "７");
  EXPECT_EQ(Text("_f"), "Taro=5");
  // A refused conversion is copied as it stands and uses up no argument: "%n" comes first, yet
  // "%5s" still receives the first argument, Hanako.
  EXPECT_EQ(Text("_g"), "%n|Hanako|1  |ff|%p|%999d|%99999999999d|%") << "only plain conversions reach the formatter";
  EXPECT_EQ(Int("_eq"), 1);
  EXPECT_EQ(Int("_ne"), 0);
  EXPECT_EQ(Int("_t"), 12);
  // Texts beyond 32 bits saturate instead of being undefined.
  EXPECT_EQ(Int("_big"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(Int("_low"), -2147483647 - 1);
  EXPECT_EQ(Text("_h"), "2147483647");
  EXPECT_EQ(AllErrors(), "");
}

TEST_F(Commands, RegistersAndRandomNumbers) {
  Run("50(\"_v\",0)\r\n55(\"_v\",41)\r\n50(\"_ex\",0)\r\n50(\"_ex2\",0)\r\n53(\"_v\",_ex)\r\n53(\"_zz\",_ex2)\r\n"
      "50(\"_c\",1)\r\n52(\"_c\",\"text\")\r\n51(\"_c\")\r\n50(\"_ex3\",0)\r\n53(\"_c\",_ex3)\r\n"
      "50(\"_arr\",0)\r\n170(\"_arr\",1000,0,1)\r\n50(\"_half\",0)\r\n170(\"_half\",1000,50,2)\r\n"
      "170(\"_missing\",1,0,1)\r\n"
      "50(\"_r\",0)\r\n_r=7\r\n56(_r,0)\r\n50(\"_big\",0)\r\n56(_big,-1)\r\n%");
  EXPECT_EQ(Int("_v"), 41);
  EXPECT_EQ(Int("_ex"), 1);
  EXPECT_EQ(Int("_ex2"), 0);
  EXPECT_EQ(Int("_ex3"), 0) << "deleted";
  // Each element gets its index XOR the last argument, here 2, so index 99 becomes 97. The count
  // of 1000 runs far past the array and must stop at element 99.
  EXPECT_EQ(Int("_arr[0]"), 2);
  EXPECT_EQ(Int("_arr[5]"), 7);
  EXPECT_EQ(Int("_arr[99]"), 97);
  EXPECT_EQ(Int("_half[50]"), 48) << "50 XOR 2";
  EXPECT_EQ(Int("_half[98]"), 96);
  EXPECT_EQ(Int("_half[49]"), 0) << "steps of 2 from 50; indices past 99 are not written";
  EXPECT_EQ(Int("_r"), 0) << "maximum 0 always gives 0";
  EXPECT_TRUE(errors_.Contains("→_missing←はローカルInt変数として宣言されていません")) << AllErrors();
  // The single message comes from filling the undeclared "_missing". Asking command 53 about the
  // unknown "_zz" just answers 0 without a report.
  EXPECT_EQ(errors_.messages().size(), 1u) << AllErrors();
}

TEST_F(Commands, TimersWaitsAndTitles) {
  Run("50(\"_el\",0)\r\n50(\"_lim\",0)\r\n44(3)\r\n46(25)\r\n45(3,_el)\r\n"
      "_lim=10\r\n44(4)\r\n48(4,_lim)\r\n44(10)\r\n45(-1,_el2)\r\n48(12,5)\r\n"
      "47(\"Chapter 1\")\r\n%");
  // Only the lower bound is tested, since scheduling can stretch the wait by any amount.
  EXPECT_GE(Int("_el"), 25);
  // The title is set after the three bad timer calls, so this also shows that the script continues
  // past them.
  EXPECT_STREQ(LiveState().saveTitle, "Chapter 1");
  // One message each for timers 10, -1 and 12.
  EXPECT_EQ(errors_.messages().size(), 3u) << AllErrors();
  EXPECT_TRUE(errors_.Contains("タイマー番号は０～９番の値で設定してください"));
}

TEST_F(Commands, MessageTextHistoryAndSavePoints) {
  // Kept in a variable so that the expected script positions can be searched for in the text
  // instead of being counted by hand.
  const std::string body =
      "50(\"_m\",1)\r\n50(\"_m2\",1)\r\n161(\"hello\")\r\n153(\"_m\")\r\n160()\r\n153(\"_m2\")\r\n"
      "~note\r\n149()\r\n~kept\r\n40()\r\n101()\r\n148(1,2)\r\n50(\"_after\",0)\r\n_after=1\r\n"
      "50(\"_gone\",0)\r\n138()\r\n%";
  Run(body);
  EXPECT_EQ(errors_.messages().size(), 0u) << AllErrors();
  // Command 149 drops the "~note" entry, which leaves "~kept" as entry 0.
  EXPECT_EQ(LiveState().interpreter.historyCount, 1);
  EXPECT_EQ(LiveState().interpreter.history[0].position, static_cast<std::int32_t>(body.find("~kept")));
  // The saved position lies just behind the four characters of "40()", so a resumed script goes on
  // after the save command instead of repeating it.
  EXPECT_EQ(SavePointCopy().threads[0].savePos, static_cast<std::int32_t>(body.find("40()") + 4));
  EXPECT_EQ(RegisterKind("_gone"), -1) << "138 clears the local registers";
  EXPECT_EQ(LiveState().lastMessage[0], 0);
}

// Separate from the test above because command 138 there clears "_m" and "_m2" before they could
// be read.
TEST_F(Commands, MessageTextReadBackBeforeClearing) {
  Run("50(\"_m\",1)\r\n50(\"_m2\",1)\r\n161(\"hello\")\r\n153(\"_m\")\r\n160()\r\n153(\"_m2\")\r\n"
      "%");
  EXPECT_EQ(Text("_m"), "hello");
  EXPECT_EQ(SjisToUtf8(Text("_m2")), "　") << "no current text gives a full-width blank";
}

}  // namespace
}  // namespace orvik
