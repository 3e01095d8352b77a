// Dialog windows under SDL's dummy video driver: the keyboard of a dialog
// (focus ring, radio groups, scroll bar steps, lists, default and cancel
// buttons, pages), clicks on drawn controls, stacking, timers, and the font
// atlas that must hold every character the dialogs show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog_window.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace orvik {
namespace {

// The tests open dialogs on a real presenter, send them key and mouse events or drive their
// controls directly, and compare the values and notices that follow. Most work on one sample
// dialog whose callback appends each notice to told_, so a test can check what its owner heard as
// well as what the dialog holds. Nothing runs in the background for them: a test presents or
// services the dialogs itself where drawing or timers matter. Each test closes the dialog it
// opened before the fixture stops the presenter and the video.
constexpr int kKeyTab = 0x0F;

// One notice as the owner received it. The second number is the control's id for clicks and
// changes, the page number for a page change and the timer's id for a timer. The memberwise
// comparison lets whole vectors be compared and single notices be searched for.
struct Told {
  DialogNotice notice;
  int control;
  bool operator==(const Told&) const = default;
};

class DialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MarkMainThread();
    std::string why;
    ASSERT_TRUE(StartVideo(true, &why)) << why;
    // The order matters: the window needs the video driver and the presenter needs the window.
    // TearDown goes the other way.
    ASSERT_TRUE(OpenSdlWindow("dialogs", 640, 480, &why)) << why;
    ASSERT_TRUE(StartPresenter(640, 480, false, &why)) << why;
  }
  void TearDown() override {
    StopPresenter();
    StopVideo();
  }

  static DialogControl Control(ControlKind kind, int id, const char* label, int group = 0) {
    DialogControl c;
    c.kind = kind;
    c.id = id;
    c.label = label;
    c.group = group;
    return c;
  }

  // Two pages: radios, a check box, a bar, a list and an edit field; OK and Cancel below.
  int OpenSample() {
    DialogLayout layout;
    layout.caption = "試験";
    layout.width = 400;
    layout.height = 300;
    DialogPage first;
    first.title = "一";
    first.controls = {Control(ControlKind::kRadio, 10, "赤", 1), Control(ControlKind::kRadio, 11, "緑", 1),
                      Control(ControlKind::kRadio, 12, "青", 1), Control(ControlKind::kCheckBox, 20, "確認"),
                      Control(ControlKind::kScrollBar, 30, "")};
    // Radio 10 starts as the chosen one of group 1, and the bar starts at 50, so that steps in
    // either direction have room.
    first.controls[0].value = 1;
    first.controls[4].value = 50;
    DialogPage second;
    second.title = "二";
    DialogControl list = Control(ControlKind::kList, 40, "");
    list.lines = {"a", "b", "c"};
    // No line is selected; lines count from 0.
    list.value = -1;
    second.controls = {list, Control(ControlKind::kEdit, 50, "")};
    layout.pages = {first, second};
    layout.footer = {Control(ControlKind::kButton, 1, "OK"), Control(ControlKind::kButton, 2, "ｷｬﾝｾﾙ")};
    layout.defaultButton = 1;
    layout.cancelButton = 2;
    // The callback drops the dialog handle and holds the fixture's pointer, so the dialog must be
    // closed before the fixture goes away.
    return OpenDialogWindow(layout, [this](int, DialogNotice n, int c) { told_.push_back({n, c}); });
  }

  // Both halves of the key stroke must be taken by a dialog, so this works only while one is open.
  // After a press that closes a question, the release still has to be taken by the dialog below.
  static void Key(int key, bool shift = false, bool ctrl = false) {
    Event e;
    e.kind = EventKind::kKeyDown;
    e.key = key;
    e.shift = shift;
    e.ctrl = ctrl;
    EXPECT_TRUE(DialogWindowsTakeEvent(e));
    e.kind = EventKind::kKeyUp;
    EXPECT_TRUE(DialogWindowsTakeEvent(e));
  }
  static void Click(int id) {
    DialogControlView v;
    ASSERT_TRUE(FindDialogControl(id, "", &v)) << id;
    // A control that is not shown fails here instead of sending a click to whatever is at its
    // place.
    ASSERT_TRUE(v.shown) << id;
    Event e;
    // The middle of the control: at x 100 with width 50 the click lands at 125.
    e.x = v.x + v.width / 2;
    e.y = v.y + v.height / 2;
    for (EventKind k : {EventKind::kMouseMove, EventKind::kMouseDown, EventKind::kMouseUp}) {
      e.kind = k;
      e.button = k == EventKind::kMouseMove ? 0 : 1;
      DialogWindowsTakeEvent(e);
    }
  }

  std::vector<Told> told_;
};

TEST_F(DialogWindowTest, TabWalksTheTabBarThePageAndTheButtons) {
  const int d = OpenSample();
  ASSERT_NE(d, 0);
  Key(kKeyTab);  // the tab bar
  Key(kKeyRight);
  EXPECT_EQ(DialogPageShown(d), 1);
  // The whole list is compared, so moving the focus to the tab bar must not have told the owner
  // anything.
  EXPECT_EQ(told_, (std::vector<Told>{{DialogNotice::kPageChanged, 1}}));
  Key(kKeyLeft);
  EXPECT_EQ(DialogPageShown(d), 0);
  Key(kKeyTab);  // the radio group: one stop, at the chosen radio
  Key(kKeyDown);
  EXPECT_EQ(DialogValue(d, 10), 0);
  EXPECT_EQ(DialogValue(d, 11), 1) << "the arrow chooses the next radio of the group";
  // From radio 11 the first press chooses 12 and the second goes past the last one to 10.
  Key(kKeyDown);
  Key(kKeyDown);
  EXPECT_EQ(DialogValue(d, 10), 1) << "and wraps round";
  Key(kKeyTab);  // the check box
  Key(kKeySpace);
  EXPECT_EQ(DialogValue(d, 20), 1);
  Key(kKeyTab);  // the scroll bar
  Key(kKeyRight);
  EXPECT_EQ(DialogValue(d, 30), 51) << "a line step";
  // The page step is 20, from 51 to 71; the line step before it was 1.
  Key(kKeyPageDown);
  EXPECT_EQ(DialogValue(d, 30), 71) << "a page step";
  Key(kKeyEnd);
  EXPECT_EQ(DialogValue(d, 30), 100);
  Key(kKeyRight);
  EXPECT_EQ(DialogValue(d, 30), 100) << "not past its end";
  Key(kKeyTab);                // OK
  Key(kKeyTab, /*shift=*/true);  // back to the bar
  Key(kKeyHome);
  EXPECT_EQ(DialogValue(d, 30), 0);
  told_.clear();
  Key(kKeyTab, false, /*ctrl=*/true);
  EXPECT_EQ(DialogPageShown(d), 1) << "Ctrl+Tab changes the page from anywhere";
  Key(kKeyReturn);
  EXPECT_EQ(told_.back(), (Told{DialogNotice::kClicked, 1})) << "Enter presses the default button";
  // Enter told the owner about the click but did not close the dialog, so Esc can still be tried
  // on it. Closing is left to the owner.
  Key(kKeyEscape);
  EXPECT_EQ(told_.back(), (Told{DialogNotice::kClicked, 2})) << "Esc presses the cancel button";
  CloseDialogWindow(d);
  EXPECT_FALSE(AnyDialogWindowOpen());
}

TEST_F(DialogWindowTest, ClicksListsAndTheOwnersTexts) {
  const int d = OpenSample();
  Click(12);
  EXPECT_EQ(DialogValue(d, 12), 1);
  EXPECT_EQ(DialogValue(d, 10), 0) << "one radio of a group";
  Click(20);
  EXPECT_EQ(DialogValue(d, 20), 1);
  DialogControlView tab;
  // Tabs have no id of their own to search by, so the click is spelled out here instead of going
  // through Click.
  ASSERT_TRUE(FindDialogControl(0, "二", &tab)) << "a tab is found by its title";
  Event e;
  e.x = tab.x + tab.width / 2;
  e.y = tab.y + tab.height / 2;
  for (EventKind k : {EventKind::kMouseMove, EventKind::kMouseDown, EventKind::kMouseUp}) {
    e.kind = k;
    e.button = k == EventKind::kMouseMove ? 0 : 1;
    DialogWindowsTakeEvent(e);
  }
  PresentFrontBuffer(true);
  ServiceDialogWindows();
  EXPECT_EQ(DialogPageShown(d), 1);
  DialogControlView list;
  ASSERT_TRUE(FindDialogControl(40, "", &list));
  EXPECT_TRUE(list.shown);
  EXPECT_TRUE(DriveDialogControl(40, 2));
  EXPECT_EQ(DialogValue(d, 40), 2);
  EXPECT_FALSE(DriveDialogControl(40, 3)) << "no such line";
  EXPECT_TRUE(DriveDialogText(50, "かな"));
  EXPECT_EQ(DialogText(d, 50), "かな");
  // Searched for anywhere in the list, because the clicks and changes around them leave notices
  // too.
  EXPECT_TRUE((std::find(told_.begin(), told_.end(), Told{DialogNotice::kSelected, 40}) != told_.end()));
  EXPECT_TRUE((std::find(told_.begin(), told_.end(), Told{DialogNotice::kChanged, 50}) != told_.end()));
  EXPECT_TRUE(SetDialogLines(d, 40, {"x"}));
  EXPECT_EQ(DialogValue(d, 40), -1) << "new lines, no selection";
  CloseDialogWindow(d);
}

// A question over a dialog takes the input; the dialog below reacts again
// once it is answered. Timers tell their owner.
TEST_F(DialogWindowTest, AQuestionIsModalToTheDialogBelowIt) {
  const int d = OpenSample();
  bool answered = false, ok = false;
  // The answer arrives through this callback and not through told_. It writes to locals of the
  // test, so the question must be gone before the test returns.
  const int q = OpenQuestionDialog("確認", "よろしいですか？", "OK", "ｷｬﾝｾﾙ", [&](bool yes) {
    answered = true;
    ok = yes;
  });
  ASSERT_NE(q, 0);
  EXPECT_EQ(TopDialogWindow(), q);
  // Emptied so that the check below speaks for the Enter key alone.
  told_.clear();
  Key(kKeyReturn);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(told_.empty()) << "the dialog below did not see the key";
  // Unlike the sample dialog, a question closes itself once answered.
  EXPECT_FALSE(DialogWindowOpen(q));
  EXPECT_EQ(TopDialogWindow(), d);
  // With an interval of 0 the timer is due at once, but its notice is only expected after the
  // dialogs are serviced.
  SetDialogTimer(d, 7, 0);
  SleepMs(5);
  ServiceDialogWindows();
  EXPECT_EQ(told_.back(), (Told{DialogNotice::kTimer, 7}));
  CloseDialogWindow(d);
}

// Every character of every label is in the atlas; a character the face does
// not have is reported, so the check can fail.
TEST_F(DialogWindowTest, EveryCharacterShownHasItsGlyph) {
  DialogLayout layout;
  layout.caption = "System Config";
  DialogPage page;
  // The labels mix half-width and full-width kana, kanji, Latin letters and symbols, so a gap in
  // one range shows up.
  page.controls = {Control(ControlKind::kText, 0, "ｵｰﾄﾓｰﾄﾞ中、音声終了まで待つ　ＭＳ ゴシック「」…●"),
                   Control(ControlKind::kCheckBox, 1, "ﾒｯｾｰｼﾞ表示をﾌｪｰﾄﾞ描画する"),
                   Control(ControlKind::kText, 2, "殉職　生存／停止　┗File　★ChildLayer　量子魚雷　鬱")};
  layout.pages = {page};
  const int d = OpenDialogWindow(layout, nullptr);
  ASSERT_NE(d, 0);
  // The text has to be drawn before the missing glyphs are asked for, here and again after the
  // label changes.
  PresentFrontBuffer(true);
  EXPECT_EQ(DialogGlyphsMissing(), std::u32string()) << "a label shows a missing-glyph box";
  SetDialogText(d, 2, "\xF0\x9F\x98\x80");  // a character beyond the face
  PresentFrontBuffer(true);
  // Exactly this one character is missing, so the labels that stayed are still complete.
  EXPECT_EQ(DialogGlyphsMissing(), std::u32string(U"\U0001F600"));
  CloseDialogWindow(d);
}

}  // namespace
}  // namespace orvik
