// Performance calibration behind its dialogs: the question of command 141,
// the please-wait dialog of the automatic run and the manual dialog with its
// eleven rows (see config/config.h).
//
// The measuring runs draw transitions on the screen and take seconds, so
// they run on a thread of their own while the main thread keeps drawing the
// dialogs; a timer of the dialog looks in on the thread and closes it when
// the measurement is done.
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "config/config.h"
#include "config/internal.h"
#include "core/core.h"
#include "display/transition.h"
#include "platform/dialog_window.h"
#include "platform/encoding.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "save/save.h"
#include "state/state.h"

namespace orvik {
namespace {

using namespace config_ui;

constexpr int kPollTimer = 1;
constexpr int kPollMs = 50;
constexpr int kStopWaitMs = 5000;
constexpr int kProgressBar = 100;  // the automatic dialog's bar (no number in the templates)
constexpr int kMeasuringNote = 101;
constexpr int kLargestStepTime = 99999;  // ms per step a player may type

// Dialog 103: automatic or manual.
constexpr int kAutomatic = 1, kManual = 2;
// Dialog 140.
constexpr int kFinish = 1;
constexpr int kPrepare = 1118;

struct Row {
  const char* name;
  int measure;  // the row's measure button
  int field;    // its edit field
};
// In the dialog's order, which is the order of StepTimeIndex.
constexpr std::array<Row, kStepTimeCount> kRows = {{
    {"FadeTime", 1008, 1119},
    {"WipeTime", 1009, 1120},
    {"DitherTime", 1010, 1121},
    {"Blind1Time", 1039, 1122},
    {"Blind2Time", 1041, 1123},
    {"Curtain1Time", 1042, 1124},
    {"Curtain2Time", 1043, 1125},
    {"Scroll1Time", 1044, 1126},
    {"Scroll2Time", 1049, 1127},
    {"MozaicTime", 1011, 1128},
    {"FlashTime", 1012, 1129},
}};

// ---- The measuring thread ----

struct Measuring {
  EngineThread thread;
  std::atomic<bool> finished{false};
  std::atomic<int> done{0};
  std::atomic<int> total{0};
};
std::shared_ptr<Measuring> g_measuring;  // main thread

bool Busy() { return g_measuring && !g_measuring->finished.load(); }

// Starts `work` on the measuring thread; false when one is running already.
bool StartMeasuring(std::function<void()> work) {
  if (Busy()) return false;
  auto m = std::make_shared<Measuring>();
  SetCalibrationProgress([m](int done, int total) {
    m->done.store(done);
    m->total.store(total);
  });
  m->thread = StartThread("calibration", ThreadPriority::kNormal, [m, work = std::move(work)] {
    work();
    m->finished.store(true);
  });
  if (!m->thread.Valid()) return false;
  g_measuring = m;
  return true;
}

// After the thread said it finished: join it.
void EndMeasuring() {
  if (g_measuring) g_measuring->thread.Wait(kStopWaitMs);
  g_measuring.reset();
  SetCalibrationProgress(nullptr);
}

std::int32_t& Stored(int row) {
  return *reinterpret_cast<std::int32_t*>(reinterpret_cast<std::uint8_t*>(&LiveGlobal().settings) +
                                          kStepTimeOffsets[static_cast<std::size_t>(row)]);
}

// ---- Dialog 102: the automatic run ----

constexpr char kPleaseWait[] = "初期設定中です、しばらくお待ちください…";

void AutomaticHandler(std::function<void()> done, int dialog, DialogNotice notice, int control) {
  if (notice != DialogNotice::kTimer || control != kPollTimer) return;
  if (!g_measuring) return;
  const int total = g_measuring->total.load();
  if (total > 0) {
    SetDialogValue(dialog, kProgressBar, g_measuring->done.load());
    SetDialogText(dialog, kMeasuringNote,
                  std::to_string(g_measuring->done.load()) + " / " + std::to_string(total));
  }
  if (!g_measuring->finished.load()) {
    SetDialogTimer(dialog, kPollTimer, kPollMs);
    return;
  }
  EndMeasuring();
  CloseDialogWindow(dialog);
  if (done) done();
}

// ---- Dialog 140: by hand ----

struct Manual {
  int dialog = 0;
  std::array<int, kStepTimeCount> working{};
  int measuringRow = -2;  // -2 none, -1 the preparation, else the row
  std::function<void()> done;
};
Manual g_manual;

// A whole field holding a signed decimal number.
bool ReadNumber(const std::string& text, long long* out) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  if (i == n) return false;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  if (i == n) return false;
  long long v = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (v < 1000000000LL) v = v * 10 + (text[i] - '0');
  }
  *out = negative ? -v : v;
  return true;
}

// The value a field stands for: unreadable or below 1 is 1, more than the
// largest step time is that. `why` (may be null) says what was put right.
int FieldValue(const std::string& text, std::string* why) {
  long long v = 0;
  if (!ReadNumber(text, &v)) {
    if (why) *why = "「" + text + "」は数値ではないため 1 にしました";
    return 1;
  }
  if (v < 1) {
    if (why) *why = "「" + text + "」は 1 より小さいため 1 にしました";
    return 1;
  }
  if (v > kLargestStepTime) {
    if (why) *why = "「" + text + "」は大きすぎるため " + std::to_string(kLargestStepTime) + " にしました";
    return kLargestStepTime;
  }
  return static_cast<int>(v);
}

void WriteFields() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (g_manual.working[i] <= 0) g_manual.working[i] = 1;
    SetDialogText(g_manual.dialog, kRows[i].field, std::to_string(g_manual.working[i]));
  }
}

void EnableManualButtons(bool on) {
  SetDialogEnabled(g_manual.dialog, kPrepare, on);
  SetDialogEnabled(g_manual.dialog, kFinish, on);
  for (const Row& r : kRows) {
    SetDialogEnabled(g_manual.dialog, r.measure, on);
    SetDialogEnabled(g_manual.dialog, r.field, on);
  }
  SetDialogText(g_manual.dialog, kMeasuringNote, on ? "" : "取得中です…");
}

void MeasureRow(int row) {
  const bool started = StartMeasuring([row] {
    if (row < 0) {
      CalibratePrepare();
    } else {
      CalibrateOne(row);
    }
  });
  if (!started) return;
  g_manual.measuringRow = row;
  EnableManualButtons(false);
  SetDialogTimer(g_manual.dialog, kPollTimer, kPollMs);
}

void MeasuringPolled() {
  if (!g_measuring) return;
  if (!g_measuring->finished.load()) {
    SetDialogTimer(g_manual.dialog, kPollTimer, kPollMs);
    return;
  }
  EndMeasuring();
  // Only the measured row's field is written again: what the player typed
  // in the others stays until the dialog is finished.
  const int row = g_manual.measuringRow;
  if (row >= 0) {
    int& value = g_manual.working[static_cast<std::size_t>(row)];
    value = std::max(1, Stored(row));
    SetDialogText(g_manual.dialog, kRows[static_cast<std::size_t>(row)].field, std::to_string(value));
  }
  g_manual.measuringRow = -2;
  EnableManualButtons(true);
}

void CloseManual() {
  const int dialog = std::exchange(g_manual.dialog, 0);
  CloseDialogWindow(dialog);
  auto done = std::move(g_manual.done);
  g_manual.done = nullptr;
  if (done) done();
}

void Finish() {
  std::string corrections;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    std::string why;
    const int v = FieldValue(DialogText(g_manual.dialog, kRows[i].field), &why);
    Stored(static_cast<int>(i)) = v;
    if (!why.empty()) corrections += std::string(kRows[i].name) + ": " + why + "\n";
  }
  if (corrections.empty()) {
    CloseManual();
    return;
  }
  // The values are stored already; the player is told which were put right.
  SetDialogEnabled(g_manual.dialog, kFinish, false);
  OpenQuestionDialog("パフォーマンス手動取得・設定", "次の値は 1 以上 " + std::to_string(kLargestStepTime) +
                                                  " 以下の整数で設定してください。\n\n" + corrections,
                     "OK", "", [](bool) { CloseManual(); });
}

void ManualHandler(int, DialogNotice notice, int control) {
  if (notice == DialogNotice::kTimer && control == kPollTimer) {
    MeasuringPolled();
    return;
  }
  if (notice == DialogNotice::kClosed) {
    if (!Busy()) Finish();
    return;
  }
  if (notice != DialogNotice::kClicked || Busy()) return;
  if (control == kFinish) {
    Finish();
    return;
  }
  if (control == kPrepare) {
    MeasureRow(-1);
    return;
  }
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].measure == control) MeasureRow(static_cast<int>(i));
  }
}

DialogLayout ManualLayout() {
  DialogLayout layout;
  layout.caption = "パフォーマンス手動取得・設定";
  DialogPage page;
  auto& c = page.controls;
  c.push_back(Label("設定を上から順番に取得して下さい。\nもしくは、値を直接代入してください。\n"
                    "●数値大=ハイスペックマシン向け\n●数値小=ロースペックマシン向け"));
  c.push_back(Button(kPrepare, "設定取得前のイニシャライズ", 260));
  for (const Row& r : kRows) {
    c.push_back(Label(r.name));
    c.push_back(At(Button(r.measure, "取得", 56), 120, true));
    c.push_back(At(Edit(r.field, 100, 6), 186, true));
  }
  c.push_back(Label("", kMeasuringNote));
  layout.pages.push_back(std::move(page));
  layout.footer = {Button(kFinish, "終了", 80)};
  layout.defaultButton = kFinish;
  return layout;
}

// ---- Dialog 103: the question of command 141 ----

constexpr char kSetupText[] =
    "初期設定を構築します（この作業は数秒かかります）\n\n"
    "ゲーム以外のアプリケーションを起動している場合は\n最適な結果が得られない場合がありますので、全ての\n"
    "アプリケーションを終了させてからボタンを押して下さい。";

// Opens dialog 103; `answer` gets true for automatic. False when it cannot be shown.
bool AskAutomaticOrManual(std::function<void(bool automatic)> answer) {
  DialogLayout layout;
  layout.caption = "確認";
  DialogPage page;
  page.controls.push_back(Label(kSetupText));
  layout.pages.push_back(std::move(page));
  layout.footer = {Button(kAutomatic, "自動取得(推奨)", 130), Button(kManual, "手動取得", 130)};
  layout.defaultButton = kAutomatic;
  layout.cancelButton = kManual;  // Esc and closing answer "by hand"
  const int dialog = OpenDialogWindow(std::move(layout), [answer](int d, DialogNotice notice, int control) {
    if (notice != DialogNotice::kClicked && notice != DialogNotice::kClosed) return;
    CloseDialogWindow(d);
    answer(notice == DialogNotice::kClicked && control == kAutomatic);
  });
  return dialog != 0;
}

}  // namespace

void RunAutomaticCalibration(std::function<void()> done) {
  if (Busy()) return;
  DialogLayout layout;
  layout.caption = "O.R.V.I.K Initialize";
  DialogPage page;
  page.controls.push_back(Label(kPleaseWait));
  DialogControl bar;
  bar.kind = ControlKind::kProgress;
  bar.id = kProgressBar;
  bar.maximum = kStepTimeCount;
  bar.width = 300;
  page.controls.push_back(bar);
  page.controls.push_back(Label("", kMeasuringNote));
  layout.pages.push_back(std::move(page));
  const int dialog = OpenDialogWindow(std::move(layout), [done](int d, DialogNotice notice, int control) {
    AutomaticHandler(done, d, notice, control);
  });
  if (dialog == 0 || !StartMeasuring([] { CalibrateAll(); })) {
    CloseDialogWindow(dialog);
    if (done) done();
    return;
  }
  SetDialogTimer(dialog, kPollTimer, kPollMs);
}

void RunManualCalibration(std::function<void()> done) {
  if (g_manual.dialog != 0 && DialogWindowOpen(g_manual.dialog)) return;
  g_manual = Manual{};
  g_manual.done = std::move(done);
  for (int i = 0; i < kStepTimeCount; ++i) g_manual.working[static_cast<std::size_t>(i)] = Stored(i);
  g_manual.dialog = OpenDialogWindow(ManualLayout(), ManualHandler);
  if (g_manual.dialog == 0) {
    auto finished = std::move(g_manual.done);
    g_manual = Manual{};
    if (finished) finished();
    return;
  }
  WriteFields();
}

void RunPerformanceSetup(const std::function<bool(int ms)>& sleep) {
  SetLiveFlag(LiveFlag::kAutoIntLayer, 1);
  if (IsMainThread()) {
    auto finish = [] {
      WriteGlobalSave();
      SetLiveFlag(LiveFlag::kAutoIntLayer, 0);
    };
    const bool asked = AskAutomaticOrManual([finish](bool automatic) {
      if (automatic) {
        RunAutomaticCalibration(finish);
      } else {
        RunManualCalibration(finish);
      }
    });
    if (!asked) SetLiveFlag(LiveFlag::kAutoIntLayer, 0);
    return;
  }
  auto answer = std::make_shared<std::atomic<int>>(-1);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  bool asked = false;
  RunOnMainThread([&] {
    asked = AskAutomaticOrManual([answer](bool automatic) { answer->store(automatic ? 1 : 0); });
  });
  bool go = asked;
  while (go && answer->load() < 0) go = sleep(1);
  if (go) {
    const bool automatic = answer->load() == 1;
    go = RunOnMainThread([&] {
      auto finish = [finished] { finished->store(true); };
      if (automatic) {
        RunAutomaticCalibration(finish);
      } else {
        RunManualCalibration(finish);
      }
    });
    while (go && !finished->load()) go = sleep(1);
  }
  if (go) WriteGlobalSave();
  SetLiveFlag(LiveFlag::kAutoIntLayer, 0);
}

namespace config_ui {

void StopCalibration() {
  if (g_measuring) EndMeasuring();
}

}  // namespace config_ui

}  // namespace orvik
