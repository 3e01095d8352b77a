// The title's extra screens: small screens of one picture (its codes in its
// mask) and its lit look, each reading and writing the registers the title's
// scripts use. docs/title_screens.md lists the pictures, codes and
// registers of each.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/locks.h"
#include "display/display.h"
#include "display/edit_box.h"
#include "movie/movie.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "screens/code_screen.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "screens/title_internal.h"
#include "screens/title_screens.h"
#include "script/registers.h"
#include "script/script.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr int kCodeBack = 45;
constexpr int kCodeLeave = 50;  // the "MDR" screens: leave the dispatcher
constexpr int kCodeFirstChoice = 10;
constexpr std::uint32_t kLoopSleepMs = 5;
constexpr int kShowKind = 1;
constexpr int kShowMs = 300;

// ---- Registers ----

std::string Indexed(const std::string& name, int index) { return name + "[" + std::to_string(index) + "]"; }

}  // namespace

int IntElement(const std::string& name, int index, int fallback) {
  if (RegisterKind(name) != kRegisterKindInt || index < 0 || index >= kRegisterElements) return fallback;
  return IntOperand(Indexed(name, index));
}

void SetIntElement(const std::string& name, int index, int value) {
  if (index < 0 || index >= kRegisterElements) return;
  if (RegisterKind(name) == -1) CreateRegister(name, kRegisterKindInt);
  InsertRegister(Indexed(name, index), value, nullptr);
}

std::string CharValue(const std::string& name) {
  if (RegisterKind(name) != kRegisterKindChar) return {};
  const std::optional<std::string> v = CharOperand(name);
  return v ? *v : std::string();
}

void SetCharValue(const std::string& name, const std::string& sjis) {
  if (RegisterKind(name) == -1) CreateRegister(name, kRegisterKindChar);
  InsertRegister(name, 0, sjis.c_str());
}

namespace {

// ---- One picture, its lit look, its codes ----

// A screen of the title: picture `name` (codes in its mask) and `name` + "C".
// `lit(code)` says which controls show lit while nothing hovers them (the
// choices made); `act(code)` answers a click: -1 stays, else the result.
class PictureScreen {
 public:
  explicit PictureScreen(const std::string& name) : planes_(3), loop_(ScreenKind::kTitleExtra), name_(name) {}

  // False when the pictures are missing (reported by the loader).
  bool Load() {
    if (!planes_.Valid()) return false;
    // Without its picture the screen cannot be used; the loader said why.
    if (!LoadScreenImage(name_.c_str(), &planes_[kBase])) return false;
    LoadScreenImage((name_ + "C").c_str(), &planes_[kLit]);
    return true;
  }

  Plane& Shown() { return planes_[kShown]; }

  // Composes the picture with the lit choices, then `extra` draws over it.
  void Compose(const std::function<bool(int)>& lit, const std::function<void(Plane)>& extra = nullptr) {
    CopyWhole(planes_[kShown], planes_[kBase]);
    if (lit) {
      for (int code = 1; code < 255; ++code) {
        if (lit(code)) CopyWhereCode(planes_[kShown], 0, 0, planes_[kLit], planes_[kBase], code, false);
      }
    }
    if (extra) extra(planes_[kShown]);
    loop_.Use(planes_[kShown], planes_[kLit], planes_[kBase]);
  }

  CodeScreen& Loop() { return loop_; }

  // The loop: `act` answers each click (-1 stays on); a right click or the
  // back code give `back`; 255 when the engine is stopping.
  // `idle` (optional) runs after every pass with the control lit.
  int Run(const std::function<int(int code)>& act, int back, const std::function<void()>& recompose,
          const std::function<void(int hovered)>& idle = nullptr) {
    loop_.Show(kShowKind, kShowMs);
    ForgetClicks();
    for (;;) {
      const int code = loop_.Pass(kLoopSleepMs);
      if (idle) idle(loop_.Hovered());
      if (code == kLoopStopping) return 255;
      if (code == kLoopRightClick || code == kCodeBack) return back;
      if (code <= 0) continue;
      const int result = act(code);
      if (result >= 0) return result;
      if (recompose) recompose();
      loop_.Show();
      ForgetClicks();
    }
  }

 private:
  enum { kBase, kLit, kShown };
  WorkPlanes planes_;
  CodeScreen loop_;
  std::string name_;
};

// The whole screen as it was before a screen opened over it, to put back.
class ScreenKeeper {
 public:
  ScreenKeeper() : planes_(1) {
    if (planes_.Valid()) CopyWhole(planes_[0], ScreenPlane());
  }
  ~ScreenKeeper() {
    if (!planes_.Valid()) return;
    CopyWhole(ScreenPlane(), planes_[0]);
    PresentScreenPlane();
  }

 private:
  WorkPlanes planes_;
};

// ---- "MDR" ----

constexpr const char kAdvance[] = "_Advance";
constexpr int kMdrChoices = 10;

std::string MdrPicture(int type, int value) {
  switch (type) {
    case 1: return "MDR1";
    case 2: return NamedPicture("MDR%02d00", value);
    case 3: return "MDR1300";
    default: return "MDR0";
  }
}

// ---- "Option" ----

constexpr int kOptionCount = kOptionNumCount;
// The option under the pointer is shown by its movie "Option<n>.mpg" (when
// the game has one), looping in this rectangle, on a movie channel the
// screens leave free while they run (the game's own are suspended).
constexpr int kPreviewChannel = kMovieChannelCount - 1;
constexpr int kPreviewX = 320, kPreviewY = 80, kPreviewWidth = 288, kPreviewHeight = 216;
constexpr int kPreviewVolume = 5000;

// The flip plane the preview plays into: the second one (or the first).
int PreviewPlane() {
  const PlaneTableSettings& s = GraphicsSettings();
  if (s.maxFlipPlane <= 0) return -1;
  return s.maxPlane + (s.maxFlipPlane > 1 ? 1 : 0);
}

std::string PreviewName(int option) { return "Option" + std::to_string(option) + ".mpg"; }

bool PreviewExists(int option) {
  const std::string path = GamePath(CurrentDirectory(), std::string(kMovieFolder) + "\\" + PreviewName(option));
  return !path.empty() && FileExists(path);
}

// Copies the movie's newest picture into the screen at the preview rectangle.
void DrawPreview() {
  const int index = GetMovieFrameIndex(kPreviewChannel);
  Plane* flip = PlaneByNumber(PreviewPlane());
  int w = 0, h = 0;
  if (index < 0 || flip == nullptr || flip->FlipBits[index] == nullptr || !GetMovieSize(kPreviewChannel, &w, &h)) return;
  Plane picture = *flip;
  picture.ColorBits = flip->FlipBits[index];
  picture.MaskFlg = kMaskOff;
  w = std::min(w, picture.LogicalWidth());
  h = std::min(h, picture.LogicalHeight());
  if (w <= 0 || h <= 0) return;
  ScaledCopy(ScreenPlane(), kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight, picture, 0, 0, w, h);
  PresentRect(kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight, ScreenPlane(), kPreviewX, kPreviewY);
}

// ---- Style selection ----

struct StyleRow {
  const char* reg;
  int firstCode;
  int choices;
};
constexpr StyleRow kStyleRows[] = {{"_Hair", 10, 10}, {"_Bust", 20, 10}, {"_Glass", 30, 10}};

// ---- Card selection ----

constexpr const char kBusSel[] = "@BusSel";
constexpr int kCards = 10;
constexpr int kChosenCardElement = 10;

int CardSelection() {
  ScreenKeeper keep;
  WorkPlanes p(5);
  if (!p.Valid()) return 1;
  enum { kBack, kCards_, kCardsLit, kExit, kShown };
  const bool back = LoadScreenImage("BRESTMAIN", &p[kBack]);
  const bool cards = LoadScreenImage("CARDN", &p[kCards_]);
  LoadScreenImage("CARDL", &p[kCardsLit]);
  const bool exitButton = LoadScreenImage("EXIT", &p[kExit]);
  if (!back || !cards) return 1;
  // Without the register every card is offered, and the register is made
  // to hold the choice.
  if (RegisterKind(kBusSel) == -1) {
    for (int n = 0; n < kCards; ++n) SetIntElement(kBusSel, n, 1);
    SetIntElement(kBusSel, kChosenCardElement, -1);
  }
  auto offered = [](int n) { return IntElement(kBusSel, n, 1) != 0; };
  CodeScreen loop(ScreenKind::kTitleExtra);
  // The exit button's code (in its own mask) joins the cards' mask.
  if (exitButton && p[kExit].MaskBits != nullptr && p[kCards_].MaskBits != nullptr &&
      p[kExit].MaskHeader.biWidth == p[kCards_].MaskHeader.biWidth &&
      p[kExit].MaskHeader.biHeight == p[kCards_].MaskHeader.biHeight) {
    ScopedSection lock(Locks().layer);
    const std::size_t n = static_cast<std::size_t>(p[kExit].MaskHeader.biWidth) * p[kExit].MaskHeader.biHeight;
    for (std::size_t i = 0; i < n; ++i) {
      if (p[kExit].MaskBits[i] != 0) p[kCards_].MaskBits[i] = kCodeBack;
    }
  }
  auto compose = [&] {
    CopyWhole(p[kShown], p[kBack]);
    const int chosen = IntElement(kBusSel, kChosenCardElement, -1);
    for (int n = 0; n < kCards; ++n) {
      if (!offered(n)) continue;
      CopyWhereCode(p[kShown], 0, 0, n == chosen ? p[kCardsLit] : p[kCards_], p[kCards_], kCodeFirstChoice + n, false);
    }
    if (exitButton) CopyWhereCode(p[kShown], 0, 0, p[kExit], p[kExit], -1, false);
    loop.Use(p[kShown], p[kCardsLit], p[kCards_]);
  };
  loop.Accept([&](int code) {
    if (code == kCodeBack) return true;
    return code >= kCodeFirstChoice && code < kCodeFirstChoice + kCards && offered(code - kCodeFirstChoice);
  });
  compose();
  loop.Show(kShowKind, kShowMs);
  ForgetClicks();
  for (;;) {
    const int code = loop.Pass(kLoopSleepMs);
    if (code == kLoopStopping) return 0;
    if (code == kLoopRightClick || code == kCodeBack) return 1;
    if (code >= kCodeFirstChoice && code < kCodeFirstChoice + kCards) {
      SetIntElement(kBusSel, kChosenCardElement, code - kCodeFirstChoice);
      compose();
      loop.Show();
      return 1;
    }
  }
}

// ---- Nickname entry ----

constexpr const char kNickName[] = "_NickName";
constexpr int kCodeNickOk = 10;
constexpr int kBoxWaitMs = 3000;

// Where the nickname is typed: the box the scripts' command 91 would set
// (colours packed with red in the low byte).
EditBoxSettings NickBox() {
  EditBoxSettings box;
  box.left = 200;
  box.top = 226;
  box.right = 440;
  box.bottom = 254;
  box.brush = 0xFFFAF0;
  box.text = 0x102030;
  box.textBackground = 0xFFFAF0;
  box.points = 14;
  box.weight = 400;
  box.maxLength = 16;
  return box;
}

bool StoppedThread(int thread) { return !ScriptSleep(thread, 0); }

int NicknameEntry() {
  ScreenKeeper keep;
  PictureScreen screen("NickMain");
  if (!screen.Load()) return 1;
  screen.Compose(nullptr);
  screen.Loop().Accept([](int code) { return code == kCodeNickOk || code == kCodeBack; });
  screen.Loop().Show(kShowKind, kShowMs);
  // The script's own box settings come back afterwards.
  const EditBoxSettings scripts = CurrentEditBoxSettings();
  EditBoxSettings box = NickBox();
  box.initialText = CharValue(kNickName);
  SetEditBoxSettings(box);
  const int thread = ScreenThread();
  RequestEditBoxOpen(kBoxWaitMs, StoppedThread, thread);
  ForgetClicks();
  bool take = false;
  for (;;) {
    if (!EditBoxIsOpen()) {
      take = true;  // Enter in the box
      break;
    }
    const int code = screen.Loop().Pass(kLoopSleepMs);
    if (code == kLoopStopping) break;
    if (code == kLoopRightClick || code == kCodeBack) break;
    if (code == kCodeNickOk) {
      take = true;
      break;
    }
  }
  RequestEditBoxClose(kBoxWaitMs, StoppedThread, thread);
  if (take) {
    const std::optional<std::string> typed = EditBoxResult();
    if (typed && !typed->empty()) SetCharValue(kNickName, *typed);
  }
  SetEditBoxSettings(scripts);
  return ScreenStopping() ? 0 : 1;
}

// ---- The graph ----

constexpr const char kGraphValues[] = "@Graph";
constexpr int kGraphBars = 10;
constexpr int kCodeGraphSave = 10;
constexpr int kGraphLeft = 80, kGraphBottom = 380, kGraphBarWidth = 32, kGraphBarStep = 48;
constexpr int kGraphMaxValue = 100, kGraphHeight = 250;
constexpr std::uint32_t kGraphBarColour = 0x7090E0;  // 0xBBGGRR, as FillColorRect takes it: a warm orange
constexpr const char kGraphFileFormat[] = "Save\\SGraph%04d%02d%02d%02d%02d%02d.bmp";

constexpr int kBmpFileHeader = 14, kBmpInfoHeader = 40;

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit Windows bitmap of the plane, rows bottom up.
std::vector<std::uint8_t> BitmapOf(const Plane& plane) {
  const int w = plane.LogicalWidth(), h = plane.LogicalHeight();
  const std::size_t row = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(kBmpFileHeader + kBmpInfoHeader + row * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, kBmpFileHeader + kBmpInfoHeader);
  Put32(b, 14, kBmpInfoHeader);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(h));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, static_cast<std::uint32_t>(row * h));
  ScopedSection lock(Locks().layer);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&b[kBmpFileHeader + kBmpInfoHeader + row * (h - 1 - y)], plane.PixelAt(0, y),
                static_cast<std::size_t>(w) * 3);
  }
  return b;
}

bool WriteGraphFile(const Plane& plane) {
  const LocalTime t = NowLocal();
  char name[64];
  std::snprintf(name, sizeof name, kGraphFileFormat, t.year, t.month, t.day, t.hour, t.minute, t.second);
  const std::string path = GamePath(CurrentDirectory(), name);
  if (path.empty()) return false;
  const std::vector<std::uint8_t> bytes = BitmapOf(plane);
  const FilePiece piece{bytes.data(), bytes.size()};
  return WriteFileSafely(path, &piece, 1) == SafeWriteStep::kNone;
}

int GraphScreen() {
  ScreenKeeper keep;
  PictureScreen screen("GraphMain");
  if (!screen.Load()) return 1;
  auto bars = [](Plane target) {
    for (int i = 0; i < kGraphBars; ++i) {
      const int v = std::clamp(IntElement(kGraphValues, i, 0), 0, kGraphMaxValue);
      const int h = v * kGraphHeight / kGraphMaxValue;
      if (h > 0) {
        FillColorRect(target, kGraphLeft + i * kGraphBarStep, kGraphBottom - h, kGraphBarWidth, h, kGraphBarColour);
      }
    }
  };
  screen.Compose(nullptr, bars);
  screen.Loop().Accept([](int code) { return code == kCodeGraphSave || code == kCodeBack; });
  return screen.Run(
      [&](int code) {
        if (code == kCodeGraphSave && !WriteGraphFile(screen.Shown())) ReportErrorF("ファイルの作成に失敗しました");
        return -1;
      },
      1, nullptr) == 255
             ? 0
             : 1;
}

// ---- The screens by id ----

int OptionScreen() {
  ScreenKeeper keep;
  PictureScreen screen("Option");
  if (!screen.Load()) return 1;
  auto lit = [](int code) {
    const int n = code - kCodeFirstChoice;
    return n >= 0 && n < kOptionCount && Settings().optionNum[n] != 0;
  };
  screen.Compose(lit);
  screen.Loop().Accept([](int code) {
    return code == kCodeBack || (code >= kCodeFirstChoice && code < kCodeFirstChoice + kOptionCount);
  });
  int previewing = -1;
  auto preview = [&](int hovered) {
    const int n = hovered - kCodeFirstChoice;
    if (n >= 0 && n < kOptionCount && n != previewing && PreviewPlane() >= 0 && PreviewExists(n)) {
      previewing = n;
      if (LoadMovie(kPreviewChannel, PreviewName(n).c_str(), kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight,
                    kPreviewVolume, PreviewPlane()) == 1) {
        ControlMovie(kPreviewChannel, kMoviePlay, 1);
      }
    }
    if (previewing >= 0) DrawPreview();
  };
  const int r = screen.Run(
      [](int code) {
        const int n = code - kCodeFirstChoice;
        Settings().optionNum[n] = Settings().optionNum[n] != 0 ? 0 : 1;
        return -1;
      },
      1, [&] { screen.Compose(lit); }, preview);
  if (previewing >= 0) ReleaseMovie(kPreviewChannel);
  return r == 255 ? 0 : 1;
}

int StyleSelection() {
  ScreenKeeper keep;
  PictureScreen screen("StyleSelect");
  if (!screen.Load()) return 1;
  auto rowOf = [](int code) -> const StyleRow* {
    for (const StyleRow& row : kStyleRows) {
      if (code >= row.firstCode && code < row.firstCode + row.choices) return &row;
    }
    return nullptr;
  };
  auto lit = [&](int code) {
    const StyleRow* row = rowOf(code);
    return row != nullptr && IntElement(row->reg, 0, 0) == code - row->firstCode;
  };
  screen.Compose(lit);
  screen.Loop().Accept([&](int code) { return code == kCodeBack || rowOf(code) != nullptr; });
  const int r = screen.Run(
      [&](int code) {
        const StyleRow* row = rowOf(code);
        SetIntElement(row->reg, 0, code - row->firstCode);
        return -1;
      },
      1, [&] { screen.Compose(lit); });
  return r == 255 ? 0 : 1;
}

// ---- "FPRS" ----

constexpr int kFprsCharacters = 8;  // "@FPRS0" .. "@FPRS7": the character has been cleared
constexpr int kFprsSlots = 6;       // cards the screen has room for, codes 10..15
constexpr int kFprsCardWidth = 96, kFprsCardHeight = 144;  // each character's card in "FPRSS", side by side
constexpr int kFprsSlotX = 28, kFprsSlotY = 168, kFprsSlotStep = 100;

}  // namespace

int ShowMdrScreen(int type, int value) {
  if (!ScreenAvailable()) return 1;
  ScreenKeeper keep;
  PictureScreen screen(MdrPicture(type, value));
  if (!screen.Load()) return 1;
  // The value names the picture of type 2; the others light the choice it names.
  const int current = type == 2 ? -1 : value;
  auto lit = [current](int code) { return code - kCodeFirstChoice == current; };
  screen.Compose(lit);
  screen.Loop().Accept([](int code) {
    return code == kCodeBack || code == kCodeLeave || (code >= kCodeFirstChoice && code < kCodeFirstChoice + kMdrChoices);
  });
  const int r = screen.Run(
      [](int code) {
        if (code == kCodeLeave) return 0;
        SetIntElement(kAdvance, 0, code - kCodeFirstChoice);
        return 1;
      },
      1, nullptr);
  return r == 255 ? 0 : r;
}

int ShowCharacterScreen() {
  std::vector<int> cleared;
  for (int n = 0; n < kFprsCharacters; ++n) {
    if (ItemUnlocked("FPRS" + std::to_string(n))) cleared.push_back(n);
  }
  if (cleared.empty()) {
    ReportErrorF("クリアしているキャラクターがいません");
    return -1;
  }
  if (static_cast<int>(cleared.size()) > kFprsSlots) {
    ReportErrorF("クリアしているキャラクターが規定以上です");
    return -1;
  }
  if (!ScreenAvailable()) return -1;
  LiveState().autoIntLayer = 1;
  int result = -1;
  {
    ScreenKeeper keep;
    WorkPlanes cards(1);
    PictureScreen screen("FPRS");
    if (screen.Load() && cards.Valid()) {
      LoadScreenImage("FPRSS", &cards[0]);
      const int slots = static_cast<int>(cleared.size());
      screen.Compose(nullptr, [&](Plane target) {
        for (int j = 0; j < slots; ++j) {
          BlendPlaneRect(target, kFprsSlotX + j * kFprsSlotStep, kFprsSlotY, kFprsCardWidth, kFprsCardHeight, cards[0],
                         cleared[static_cast<std::size_t>(j)] * kFprsCardWidth, 0, 255);
        }
      });
      screen.Loop().Accept([slots](int code) {
        return code == kCodeBack || (code >= kCodeFirstChoice && code < kCodeFirstChoice + slots);
      });
      result = screen.Run([&](int code) { return cleared[static_cast<std::size_t>(code - kCodeFirstChoice)]; }, -1,
                          nullptr);
    }
  }
  ForgetClicks();
  LiveState().autoIntLayer = 0;
  return result;
}

int ShowTitleExtraScreen(int id) {
  if (!ScreenAvailable()) return 1;
  switch (id) {
    case kScreenMdr:
      return ShowMdrScreen(0, 1);
    case kScreenMdr2:
      return ShowMdrScreen(1, 1);
    case kScreenOption:
    case kScreenOptionAlias:
      return OptionScreen();
    case kScreenCardSelect:
      return CardSelection();
    case kScreenSceneSequence:
      return ShowSceneSequenceScreen();
    case kScreenStyleSelect:
      return StyleSelection();
    case kScreenNickname:
      return NicknameEntry();
    case kScreenGraph:
      return GraphScreen();
    default:
      return 1;
  }
}

}  // namespace orvik
