// Automated play: the parser of autoplay scripts and the driver thread.
#include "host/autoplay.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/core.h"
#include "core/locks.h"
#include "display/edit_box.h"
#include "display/transition.h"
#include "graphics/graphics.h"
#include "host/engine.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/dialog_window.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/gamepad.h"
#include "platform/keys.h"
#include "platform/main_thread.h"
#include "platform/png.h"
#include "platform/process.h"
#include "platform/text_entry.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "save/save.h"
#include "state/state.h"
#include "screens/screens.h"
#include "script/script.h"
#include "text/text.h"

namespace orvik {
namespace {

// ---- Parsing ----

std::string Lower(std::string s) {
  // The cast keeps bytes above 0x7F, such as those of UTF-8 letters, from reaching std::tolower as
  // negative numbers, which is undefined behaviour. The length stays the same, and the checks for
  // a ".png" ending rely on that when they index the lowered word with the original's size.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits at blanks; a double-quoted word keeps its blanks and may escape
// \" and \\. False when a quote is left open or followed by more letters.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::vector<bool>* quoted,
                std::string* why) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash escapes just a quote or another backslash, so one before a different letter
        // stays as it is: "a\"b" gives a"b, while "dir\file" keeps its backslash.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
      if (!closed) {
        *why = "the quoted text is not closed";
        return false;
      }
      // The scan stands just past the closing quote here, so "ab"c is refused instead of being
      // split silently into two words.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        *why = "a blank must follow the closing quote";
        return false;
      }
      // Empty quotes give an empty word. Steps that cannot work with one check for it themselves.
      words->push_back(word);
      quoted->push_back(true);
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    // A quote opens quoted text just at the start of a word; inside a bare word, as in ab"c, it is
    // an ordinary letter.
    words->push_back(word);
    quoted->push_back(false);
  }
  return true;
}

// Accepts a word that is a decimal integer from end to end and lies within low and high, both
// included. std::from_chars takes no leading blank or plus sign and reports overflow, and the test
// of ptr against end refuses leftovers such as the "ms" of "12ms". On failure *out keeps its old
// value, so a default put there beforehand survives.
bool ParseNumber(const std::string& word, int low, int high, int* out) {
  int value = 0;
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return false;
  *out = value;
  return true;
}

// Ties the first word of a line to the operation it starts with and to the usage text shown when
// the rest of the line has the wrong shape.
struct Syntax {
  const char* name;
  AutoplayOp op;
  const char* usage;
};

// Some operations have no row because ParseStep picks them from the second word: "wait screen" and
// "wait entry" begin as kWaitClick, "expect screen" and "expect error" as kExpectText. A new step
// needs a row here, a case in ParseStep and a case in RunStep.
const Syntax kSyntax[] = {
    {"wait", AutoplayOp::kWaitClick, "wait click|screen|entry [MS]"},
    {"click", AutoplayOp::kClick, "click X Y"},
    {"rclick", AutoplayOp::kRightClick, "rclick X Y"},
    {"wheel", AutoplayOp::kWheel, "wheel up|down"},
    {"key", AutoplayOp::kKey, "key NAME"},
    {"hold", AutoplayOp::kHold, "hold NAME"},
    {"release", AutoplayOp::kRelease, "release NAME"},
    {"move", AutoplayOp::kMove, "move X Y"},
    {"sleep", AutoplayOp::kSleep, "sleep MS"},
    {"snap", AutoplayOp::kSnap, "snap FILE.png"},
    {"expect", AutoplayOp::kExpectText, "expect text \"...\" | expect screen NAME"},
    {"window", AutoplayOp::kWindowKey, "window key NAME"},
    {"dialog", AutoplayOp::kDialog, "dialog \"BUTTON\" | dialog wait|closed|click|set|type|expect|value|lines|snap ..."},
    {"pad", AutoplayOp::kPad, "pad add|remove|BUTTON|hold BUTTON|release BUTTON|stick left|right X Y"},
    {"type", AutoplayOp::kType, "type \"...\""},
    {"save", AutoplayOp::kSave, "save N"},
    {"load", AutoplayOp::kLoad, "load N"},
    {"memory", AutoplayOp::kMemory, "memory"},
    {"allow", AutoplayOp::kAllowErrors, "allow errors"},
    {"quit", AutoplayOp::kQuit, "quit"},
};

// The words after "pad". False with `why` for a bad button or number; false
// with `why` empty for a line of the wrong shape.
bool ParsePadStep(const std::vector<std::string>& w, AutoplayStep* step, std::string* why) {
  // Emptied first because the caller reads meaning from it: after a false return, an empty text
  // makes ParseStep supply the usage line instead.
  why->clear();
  const std::size_t n = w.size();
  if (n < 2) return false;
  const std::string what = Lower(w[1]);
  auto button = [&](const std::string& name) {
    PadButton b;
    if (!PadButtonFromName(Lower(name), &b)) {
      *why = "unknown controller button \"" + name + "\"";
      return false;
    }
    // The button travels as an int in the step's general value field, and RunPadStep casts it back
    // to PadButton.
    step->value = static_cast<int>(b);
    return true;
  };
  if (what == "add" || what == "remove") {
    step->pad = what == "add" ? AutoplayPadAction::kAdd : AutoplayPadAction::kRemove;
    return n == 2;
  }
  if (what == "hold" || what == "release") {
    if (n != 3) return false;
    step->pad = what == "hold" ? AutoplayPadAction::kHold : AutoplayPadAction::kRelease;
    return button(w[2]);
  }
  if (what == "stick") {
    if (n != 5) return false;
    const std::string side = Lower(w[2]);
    if (side != "left" && side != "right") return false;
    step->pad = AutoplayPadAction::kStick;
    // The side is kept as 0 for left and 1 for right; RunPadStep chooses the pair of axes from it.
    step->value = side == "left" ? 0 : 1;
    if (!ParseNumber(w[3], -kAutoplayStickPercent, kAutoplayStickPercent, &step->x) ||
        !ParseNumber(w[4], -kAutoplayStickPercent, kAutoplayStickPercent, &step->y)) {
      *why = "a stick is pushed -100 to 100 percent";
      return false;
    }
    return true;
  }
  // A word that is none of the actions above must be a button name standing alone, which means
  // press and release. The action words are tested first, so they win over a button of the same
  // name.
  if (n != 2) return false;
  step->pad = AutoplayPadAction::kPress;
  return button(w[1]);
}

// A control named by its number or, quoted, by its label.
bool ParseControl(const std::string& word, bool quoted, AutoplayStep* step, std::string* why) {
  if (quoted) {
    if (word.empty()) {
      *why = "a control's label cannot be empty";
      return false;
    }
    step->label = word;
    return true;
  }
  // Numbers start at 1, which leaves 0 free to mean that the control is named by its label.
  // ControlName and the dialog wait test for that with control > 0.
  if (!ParseNumber(word, 1, 65535, &step->control)) {
    *why = "a control is a number from 1 to 65535 or a label in quotes";
    return false;
  }
  return true;
}

// Parses the words after "dialog". The step's fields are shared between the forms: control or
// label names the target, value holds a time-out or a number, and text holds typed or expected
// text or a file path. RunDialogStep reads them back by the same convention.
bool ParseDialogStep(const std::vector<std::string>& w, const std::vector<bool>& quoted, AutoplayStep* step,
                     std::string* why) {
  static const struct {
    const char* name;
    DialogStep op;
    const char* usage;
  } kDialogSyntax[] = {
      {"wait", DialogStep::kWait, "dialog wait [CONTROL [MS]]"},
      {"closed", DialogStep::kClosed, "dialog closed [MS]"},
      {"click", DialogStep::kClick, "dialog click CONTROL"},
      {"set", DialogStep::kSet, "dialog set CONTROL N"},
      {"type", DialogStep::kType, "dialog type CONTROL \"...\""},
      {"expect", DialogStep::kExpect, "dialog expect CONTROL \"...\""},
      {"value", DialogStep::kValue, "dialog value CONTROL N"},
      {"lines", DialogStep::kLines, "dialog lines CONTROL FILE"},
      {"snap", DialogStep::kSnap, "dialog snap FILE.png"},
  };
  const std::size_t n = w.size();
  // dialog "BUTTON": the answer to a question, waited for.
  if (n == 2 && quoted[1]) {
    if (w[1].empty()) {
      *why = "a button's label cannot be empty";
      return false;
    }
    // Marks the form that waits for a button and then clicks it. It differs from "dialog click",
    // which fails at once when the control is not there.
    step->dialog = DialogStep::kAnswer;
    step->label = w[1];
    step->value = kAutoplayDefaultWaitMs;
    return true;
  }
  const char* usage = nullptr;
  for (const auto& d : kDialogSyntax) {
    // A quoted second word is a label, not a command: dialog "wait" was taken above as the button
    // labelled wait, while dialog wait reaches this table.
    if (n >= 2 && !quoted[1] && Lower(w[1]) == d.name) {
      step->dialog = d.op;
      usage = d.usage;
    }
  }
  if (usage == nullptr) {
    *why = "expected \"dialog \"BUTTON\" | dialog wait|closed|click|set|type|expect|value|lines|snap ...\"";
    return false;
  }
  // Usable from here on, because usage is known to point at the matching row's text.
  auto fail = [&] {
    *why = std::string("expected \"") + usage + "\"";
    return false;
  };
  auto timeout = [&](const std::string& word) {
    if (ParseNumber(word, 1, kAutoplayMaxMs, &step->value)) return true;
    *why = "the time-out must be 1 to 600000 ms";
    return false;
  };
  // The time-out for the forms that wait. "set" and "value" write their own number over it, and
  // the remaining forms do not read it.
  step->value = kAutoplayDefaultWaitMs;
  switch (step->dialog) {
    case DialogStep::kWait:
      if (n > 4) return fail();
      // ParseControl has already put its own message in why, so a plain false is returned instead
      // of fail(), which would replace it with the usage text.
      if (n >= 3 && !ParseControl(w[2], quoted[2], step, why)) return false;
      if (n == 4) {
        if (quoted[3]) return fail();
        return timeout(w[3]);
      }
      return true;
    case DialogStep::kClosed:
      if (n > 3) return fail();
      // Two failures meet here. A quoted time-out is a line of the wrong shape and gets the usage
      // text; a number out of range already has its message from timeout, which must not be
      // overwritten.
      if (n == 3 && (quoted[2] || !timeout(w[2]))) return quoted[2] ? fail() : false;
      return true;
    case DialogStep::kClick:
      if (n != 3) return fail();
      return ParseControl(w[2], quoted[2], step, why);
    case DialogStep::kSet:
    case DialogStep::kValue:
      if (n != 4 || quoted[3]) return fail();
      if (!ParseControl(w[2], quoted[2], step, why)) return false;
      if (!ParseNumber(w[3], -1, 1000000, &step->value)) {
        *why = "the value must be a whole number from -1 to 1000000";
        return false;
      }
      return true;
    case DialogStep::kType:
    case DialogStep::kExpect:
      if (n != 4 || !quoted[3]) return fail();
      if (!ParseControl(w[2], quoted[2], step, why)) return false;
      step->text = w[3];
      return true;
    case DialogStep::kLines:
      if (n != 4 || quoted[3] || w[3].empty()) return fail();
      if (!ParseControl(w[2], quoted[2], step, why)) return false;
      step->text = w[3];
      return true;
    case DialogStep::kSnap:
      if (n != 3 || quoted[2]) return fail();
      // At least five letters are needed so that something stands before the ending: "a.png"
      // passes and ".png" does not. The size test also comes first so that the subtraction cannot
      // go below zero.
      if (Lower(w[2]).size() < 5 || Lower(w[2]).compare(w[2].size() - 4, 4, ".png") != 0) {
        *why = "the snapshot file must end in .png";
        return false;
      }
      step->text = w[2];
      return true;
    // The answer form has no row in the table and returned earlier, so it does not arrive here;
    // the case keeps the switch complete.
    case DialogStep::kAnswer:
      break;
  }
  return fail();
}

// One line into a step; false with `why` for a line that is not one.
bool ParseStep(const std::string& line, AutoplayStep* step, std::string* why) {
  // The two lists run in parallel, one quoted flag for each word. ParseAutoplay hands over a line
  // that starts at its first non-blank, so there is at least one word and reading w[0] is valid.
  std::vector<std::string> w;
  std::vector<bool> quoted;
  if (!SplitWords(line, &w, &quoted, why)) return false;
  const Syntax* syntax = nullptr;
  for (const Syntax& s : kSyntax) {
    // A quoted first word matches no step, even when its letters spell one.
    if (!quoted[0] && Lower(w[0]) == s.name) syntax = &s;
  }
  if (syntax == nullptr) {
    *why = "unknown step \"" + w[0] + "\"";
    return false;
  }
  step->op = syntax->op;
  auto usage = [&] {
    *why = std::string("expected \"") + syntax->usage + "\"";
    return false;
  };
  const std::size_t n = w.size();
  switch (syntax->op) {
    case AutoplayOp::kWaitClick:
      // The word count is tested first so that w[1] is read just when it exists; a bare "wait"
      // ends in the usage text.
      if ((n != 2 && n != 3) || (Lower(w[1]) != "click" && Lower(w[1]) != "screen" && Lower(w[1]) != "entry")) {
        return usage();
      }
      if (Lower(w[1]) == "screen") step->op = AutoplayOp::kWaitScreen;
      if (Lower(w[1]) == "entry") step->op = AutoplayOp::kWaitEntry;
      // Set before the optional number is parsed, so "wait click" gets the default and "wait click
      // 500" replaces it with 500.
      step->value = kAutoplayDefaultWaitMs;
      if (n == 3 && !ParseNumber(w[2], 1, kAutoplayMaxMs, &step->value)) {
        *why = "the time-out must be 1 to 600000 ms";
        return false;
      }
      return true;
    case AutoplayOp::kClick:
    case AutoplayOp::kRightClick:
    case AutoplayOp::kMove:
      if (n != 3) return usage();
      if (!ParseNumber(w[1], 0, kAutoplayMaxCoordinate, &step->x) ||
          !ParseNumber(w[2], 0, kAutoplayMaxCoordinate, &step->y)) {
        *why = "coordinates must be whole numbers from 0 to 32767";
        return false;
      }
      return true;
    case AutoplayOp::kWheel:
      if (n != 2) return usage();
      if (Lower(w[1]) == "up") {
        step->value = kWheelUp;
      } else if (Lower(w[1]) == "down") {
        step->value = kWheelDown;
      } else {
        return usage();
      }
      return true;
    case AutoplayOp::kKey:
    case AutoplayOp::kWindowKey:
    case AutoplayOp::kHold:
    case AutoplayOp::kRelease: {
      // "window key NAME" has one word more than "key NAME", which is why the expected count is 3
      // or 2 and the key is taken from the last word in both forms.
      const bool window = syntax->op == AutoplayOp::kWindowKey;
      if (n != (window ? 3u : 2u) || (window && (quoted[1] || Lower(w[1]) != "key"))) return usage();
      // Modifiers before the key: "Shift+Tab", "Ctrl+Tab".
      const std::string& given = w[n - 1];
      std::string name = given;
      int modifiers = 0;
      // Strips one modifier per round. "Ctrl+Shift+Tab" adds kAutoplayCtrl, then kAutoplayShift,
      // and leaves "Tab". A plus at the very end does not count as a separator, so "Shift+" stays
      // whole and is refused below as an unknown key.
      for (std::size_t plus = name.find('+'); plus != std::string::npos && plus + 1 < name.size();
           plus = name.find('+')) {
        const std::string m = Lower(name.substr(0, plus));
        if (m == "shift") {
          modifiers |= kAutoplayShift;
        } else if (m == "ctrl" || m == "control") {
          modifiers |= kAutoplayCtrl;
        } else if (m == "alt") {
          modifiers |= kAutoplayAlt;
        } else {
          *why = "unknown modifier \"" + name.substr(0, plus) + "\"";
          return false;
        }
        name = name.substr(plus + 1);
      }
      step->value = AutoplayKeyCode(name);
      // AutoplayKeyCode returns 0 for a name it does not know. The message quotes the word as
      // written, modifiers included.
      if (step->value == 0) {
        *why = "unknown key \"" + given + "\"";
        return false;
      }
      // The modifier bits share the y field, which key steps have no other use for; RunStep tests
      // them there.
      step->y = modifiers;
      step->text = given;
      return true;
    }
    case AutoplayOp::kSleep:
      if (n != 2) return usage();
      if (!ParseNumber(w[1], 0, kAutoplayMaxMs, &step->value)) {
        *why = "the time must be 0 to 600000 ms";
        return false;
      }
      return true;
    case AutoplayOp::kSnap:
      if (n != 2) return usage();
      if (Lower(w[1]).size() < 5 || Lower(w[1]).compare(w[1].size() - 4, 4, ".png") != 0) {
        *why = "the snapshot file must end in .png";
        return false;
      }
      step->text = w[1];
      return true;
    case AutoplayOp::kExpectText:
      // "error" is handled before the other two forms because it alone accepts an optional
      // time-out, and it has its own usage text.
      if (n >= 2 && Lower(w[1]) == "error") {
        if (n < 3 || n > 4 || !quoted[2]) {
          *why = "expected \"expect error \"...\" [MS]\"";
          return false;
        }
        step->op = AutoplayOp::kExpectError;
        step->text = w[2];
        step->value = kAutoplayDefaultWaitMs;
        if (n == 4 && !ParseNumber(w[3], 1, kAutoplayMaxMs, &step->value)) {
          *why = "the time-out must be 1 to 600000 ms";
          return false;
        }
        // An empty text is found in every report, so it would allow whichever came first.
        if (step->text.empty()) {
          *why = "expect error needs the text of the report it allows";
          return false;
        }
        return true;
      }
      if (n == 3 && Lower(w[1]) == "screen" && !quoted[2]) {
        for (ScreenKind k : kScreenKinds) {
          if (Lower(w[2]) == ScreenKindName(k)) {
            step->op = AutoplayOp::kExpectScreen;
            // Stores the name as ScreenKindName spells it, not as the script did, because RunStep
            // compares the two letter for letter.
            step->text = ScreenKindName(k);
            return true;
          }
        }
        std::string names;
        for (ScreenKind k : kScreenKinds) names += std::string(names.empty() ? "" : ", ") + ScreenKindName(k);
        *why = "unknown screen \"" + w[2] + "\" (" + names + ")";
        return false;
      }
      if (n != 3 || Lower(w[1]) != "text" || !quoted[2]) return usage();
      step->text = w[2];
      return true;
    case AutoplayOp::kPad:
      // True passes straight through. After a false, a text already in why stands as it is; an
      // empty one makes usage() run, which fills in the usage line and returns false as well.
      return ParsePadStep(w, step, why) || (why->empty() && usage());
    case AutoplayOp::kDialog:
      return ParseDialogStep(w, quoted, step, why);
    case AutoplayOp::kSave:
    case AutoplayOp::kLoad:
      if (n != 2) return usage();
      if (!ParseNumber(w[1], 0, kSaveSlotCount - 1, &step->value)) {
        *why = "the slot must be 0 to 79";
        return false;
      }
      return true;
    case AutoplayOp::kAllowErrors:
      if (n != 2 || Lower(w[1]) != "errors") return usage();
      return true;
    case AutoplayOp::kType:
      // The quotes are required, so that text with and without blanks is written the same way, and
      // empty text is refused.
      if (n != 2 || !quoted[1] || w[1].empty()) return usage();
      step->text = w[1];
      return true;
    case AutoplayOp::kQuit:
    case AutoplayOp::kMemory:
      if (n != 1) return usage();
      return true;
    // No row of kSyntax carries these four; they are put in step->op by the cases above while
    // syntax->op keeps the general one.
    case AutoplayOp::kWaitScreen:
    case AutoplayOp::kWaitEntry:
    case AutoplayOp::kExpectScreen:
    case AutoplayOp::kExpectError:
      break;
  }
  return usage();
}

// ---- The wait signal ----

// How long a save or load waits for the engine to reach a click wait and do it.
constexpr int kSlotRequestMs = 20000;
// The fade with which the screens return to the game after a load.
constexpr int kReturnFadeMs = 500;

// Counts the polls of the click wait since the program started. It is not reset, so users compare
// it with a count they noted earlier.
std::atomic<std::uint64_t> g_polls{0};
// TickCount at the latest poll. A count alone cannot tell a wait that is going on from one that
// has ended; the age of this tick can.
std::atomic<std::uint32_t> g_lastPollTick{0};
// The poll that was installed before the hook, called on from it; null when there was none.
int (*g_previousPoll)() = nullptr;

// ---- Saving and loading through the click wait ----

// A save or load the driver asks for. The click wait's thread takes it at
// its next poll, where the save and load screens would run, and answers.
struct SlotRequest {
  std::mutex mutex;
  AutoplayOp op = AutoplayOp::kQuit;  // kSave or kLoad while one waits
  int slot = 0;
  bool done = false;
  std::string failure;  // empty when it worked
};
SlotRequest g_slotRequest;
// Tells the polling thread that a request waits, without taking the mutex at each poll. The driver
// fills in g_slotRequest first and raises this afterwards, so a poll that sees it true finds the
// new request.
std::atomic<bool> g_slotRequested{false};

// As the save screen saves: the clock paused, the thumbnail from the screen.
std::string SaveAsTheScreenDoes(int slot) {
  PausePlayClock();
  TakeSaveThumbnail();
  // Anything but 1 counts as a failure, and the last saved slot is then left as it was.
  if (SaveSlot(slot) != 1) return "slot " + std::to_string(slot) + " could not be saved";
  LiveGlobal().settings.lastSavedSlot = slot;
  return {};
}

// As the load screen loads and the screens return to the game: the restored
// frame is shown with the fade of the return.
std::string LoadAsTheScreenDoes(int slot) {
  PausePlayClock();
  SaveDefect defect = SaveDefect::kNone;
  // This read comes first to find out why a slot cannot be used: an empty slot and a broken one
  // get different messages, the latter with the defect's name. LoadSlot below just tells success
  // from failure.
  const SaveRead read = ReadSlot(slot, nullptr, nullptr, &defect);
  if (read == SaveRead::kAbsent) return "slot " + std::to_string(slot) + " holds no saved game";
  if (read == SaveRead::kBroken) return "slot " + std::to_string(slot) + " is broken: " + SaveDefectName(defect);
  if (LoadSlot(slot) != 1) return "slot " + std::to_string(slot) + " could not be loaded";
  if (EnterSystemLock()) LeaveSystemLock();
  ShowFrame(kTransitionCrossFade, nullptr, kReturnFadeMs, 0, 0);
  StateImage& live = LiveState();
  live.frameUpdateSuspended = 0;
  live.autoIntLayer = 0;
  return {};
}

// Runs a waiting request; kButtonStateReplaced after a load (the line in
// progress does not go on), else kButtonNothing.
int RunSlotRequest() {
  if (!g_slotRequested.load()) return kButtonNothing;
  AutoplayOp op;
  int slot;
  {
    // The request is copied out and the mutex let go before the work starts, because the driver
    // takes the same mutex every few milliseconds to look for the answer.
    std::lock_guard lock(g_slotRequest.mutex);
    op = g_slotRequest.op;
    slot = g_slotRequest.slot;
  }
  const std::string failure = op == AutoplayOp::kSave ? SaveAsTheScreenDoes(slot) : LoadAsTheScreenDoes(slot);
  {
    std::lock_guard lock(g_slotRequest.mutex);
    g_slotRequest.failure = failure;
    // The failure text and done change under one lock, so the driver cannot see done with an old
    // text.
    g_slotRequest.done = true;
  }
  // Lowered after done is set. The driver's time-out relies on this order: a flag found down there
  // means that the answer is already in.
  g_slotRequested.store(false);
  return op == AutoplayOp::kLoad && failure.empty() ? kButtonStateReplaced : kButtonNothing;
}

// Stands in for the engine's own poll of the system buttons and runs on the thread of the click
// wait. It leaves a sign of life for the driver, carries out a waiting save or load, and otherwise
// passes on what the earlier poll returns.
int PollSystemButtonsAndNote() {
  // The tick is stored before the count goes up, and the driver reads them the other way round, so
  // a count that looks new comes with a tick at least as new.
  g_lastPollTick.store(TickCount());
  g_polls.fetch_add(1);
  const int slotEvent = RunSlotRequest();
  // After a successful load the earlier poll is skipped, since the line this wait belonged to has
  // been replaced. After a save or a failed load, polling goes on as usual.
  if (slotEvent != kButtonNothing) return slotEvent;
  return g_previousPoll != nullptr ? g_previousPoll() : -1;
}

// ---- The engine's reports ----

// Every report since the hooks were installed, with the step that was
// running when it came (0: before the first step).
struct EngineReport {
  std::string text;  // UTF-8
  int line;
  bool allowed;
};
// Guards g_reports, which is filled by whichever thread reports an error and searched by the
// driver's thread.
std::mutex g_reportMutex;
std::vector<EngineReport> g_reports;
std::atomic<int> g_stepLine{0};
std::atomic<bool> g_allowAll{false};

// The error observer. Whether a report is allowed is settled as it arrives: "allow errors" covers
// reports that come after it, while an earlier one still makes quit fail unless an "expect error"
// takes it.
void NoteReport(std::string_view sjis) {
  std::lock_guard lock(g_reportMutex);
  g_reports.push_back(EngineReport{SjisToUtf8(sjis), g_stepLine.load(), g_allowAll.load()});
}

// Allows the first report containing `text`; false when there is none.
bool AllowReport(const std::string& text) {
  std::lock_guard lock(g_reportMutex);
  for (EngineReport& r : g_reports) {
    // Reports already allowed are passed over, so each "expect error" uses up one report. Two
    // reports with the same text need two such steps.
    if (!r.allowed && r.text.find(text) != std::string::npos) {
      r.allowed = true;
      return true;
    }
  }
  return false;
}

// The first report no step allowed, if any.
bool FirstUnallowedReport(EngineReport* out) {
  std::lock_guard lock(g_reportMutex);
  for (const EngineReport& r : g_reports) {
    if (!r.allowed) {
      *out = r;
      return true;
    }
  }
  return false;
}

// Lists the reports for a failure message, each in quotes with commas between, allowed ones
// included: "first", "second". With no reports it says none.
std::string ReportsSoFar() {
  std::lock_guard lock(g_reportMutex);
  std::string all;
  for (const EngineReport& r : g_reports) all += (all.empty() ? "\"" : ", \"") + r.text + "\"";
  return all.empty() ? "none" : all;
}

// ---- The driver ----

struct Driver {
  // The driver's own copy, so the caller's script need not outlive StartAutoplay.
  AutoplayScript script;
  EngineThread thread;
  // Raised by FinishAutoplay. The waiting loops look at it every few milliseconds, so that the
  // thread can end soon after.
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  // These two are plain fields written by the driver's thread before it sets done. FinishAutoplay
  // reads them after waiting for that thread.
  bool passed = false;
  std::string error;
  // Polls counted when the last advancing input was taken: a new wait needs
  // polls made after it. The same for the screens' loops.
  std::uint64_t pollsAtAdvance = 0;
  std::uint64_t screenPollsAtAdvance = 0;
  int pad = -1;  // the virtual controller plugged in by "pad add"
};

// The thread works on this object through a bare pointer, so it must not be replaced or destroyed
// while the thread still runs.
std::unique_ptr<Driver> g_driver;

std::string LineError(const AutoplayStep& step, const std::string& what) {
  return "line " + std::to_string(step.line) + ": " + what;
}

// Sleeps in short steps; false when the driver is told to stop.
bool DriverSleep(Driver& d, int ms) {
  const std::uint32_t start = TickCount();
  // The signed difference stays right when the 32-bit tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms. The other waits in this file measure time in the same way.
  while (static_cast<std::int32_t>(TickCount() - start) < ms) {
    if (d.stop.load()) return false;
    // If the time runs out between the loop's test and this line, the unsigned remainder wraps to
    // a huge number, and the minimum still keeps the sleep at 5 ms.
    SleepMs(std::min<std::uint32_t>(5, static_cast<std::uint32_t>(ms) - (TickCount() - start)));
  }
  return !d.stop.load();
}

// Marks the moment at which the script gave the engine something to go on with. A later "wait
// click" or "wait screen" asks for polls beyond these counts, so that the wait just answered
// cannot pass for the next one.
void NoteAdvance(Driver& d) {
  d.pollsAtAdvance = g_polls.load();
  d.screenPollsAtAdvance = ScreenWaitPolls();
}

// The window procedure's writers run on the main thread, in order with real events.
bool OnMain(const std::function<void()>& work) { return RunOnMainThread(work); }

// Holds a button (or key) down until the engine took the press or a second
// passed, so that a reader polling every few milliseconds cannot miss it.
template <typename Taken>
void HoldUntilTaken(Driver& d, Taken taken) {
  // Gives up quietly: there is no result, and the step goes on to release the button whether or
  // not the press was taken. The second is counted in sleeps of 2 ms, so it can last somewhat
  // longer by the clock.
  for (int waited = 0; waited < 1000 && !taken() && !d.stop.load(); waited += 2) SleepMs(2);
}

// Waits (at most a second) until `seen` holds, on the engine's side.
template <typename Seen>
bool WaitUntilSeen(Driver& d, Seen seen) {
  for (int waited = 0; waited < 1000; waited += 2) {
    if (seen()) return true;
    if (d.stop.load()) return false;
    SleepMs(2);
  }
  // One last look after the final sleep, so a change that came during it still counts.
  return seen();
}

// The count is read on the main thread. It stays 0 if the work cannot be run there.
int OpenPads() {
  int count = 0;
  RunOnMainThread([&count] { count = OpenGamepadCount(); });
  return count;
}

// A controller button goes down or up and the engine sees it.
bool SetPadButton(Driver& d, PadButton button, bool down, std::string* why) {
  bool set = false;
  const int pad = d.pad;
  // A false return with why left empty means that the main thread no longer takes work. DriverMain
  // turns the empty text into the message that the engine ended, so such failures must not fill it
  // in.
  if (!OnMain([&set, pad, button, down] { set = SetVirtualGamepadButton(pad, button, down); })) return false;
  if (!set) {
    *why = "the controller did not take the button";
    return false;
  }
  const auto& held = Input().padHeld[static_cast<int>(button)];
  // Setting the virtual button succeeds before the engine has handled the event it causes, so the
  // step waits for the engine's own record to show the new state.
  if (!WaitUntilSeen(d, [&held, down] { return (held.load() != 0) == down; })) {
    *why = std::string("the engine did not see the controller's button ") + PadButtonName(button) +
           (down ? " go down" : " come up");
    return false;
  }
  return true;
}

// An input event as the window would deliver it, to the open dialogs; false
// (nothing done) when none is open, so the game gets it as before.
bool ToDialog(const Event& e) {
  bool taken = false;
  // Both calls run within one piece of main-thread work, so no dialog can open or close on that
  // thread between the question and the event.
  RunOnMainThread([&] { taken = AnyDialogWindowOpen() && DialogWindowsTakeEvent(e); });
  return taken;
}

Event MouseEvent(EventKind kind, int x, int y, int button) {
  Event e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

std::string ControlName(const AutoplayStep& step) {
  return step.control > 0 ? "control " + std::to_string(step.control) : "control \"" + step.label + "\"";
}

// The control in the top dialog, looked up on the main thread.
bool LookUp(const AutoplayStep& step, DialogControlView* view, std::string* why) {
  // Separate flags let the failure say whether there is no dialog at all or a dialog without that
  // control. The control may still be hidden or disabled, which is for the caller to check.
  bool open = false, found = false;
  if (!RunOnMainThread([&] {
        open = AnyDialogWindowOpen();
        found = open && FindDialogControl(step.control, step.label, view);
      })) {
    return false;
  }
  if (!open) {
    *why = "no dialog is open";
    return false;
  }
  if (!found) {
    *why = "the dialog has no " + ControlName(step);
    return false;
  }
  return true;
}

// Carries out a pad step. Input goes in on the main thread, and apart from unanswered presses,
// which are released after about a second, a step passes when the engine's own state shows the
// effect.
bool RunPadStep(Driver& d, const AutoplayStep& step, std::string* why) {
  InputState& in = Input();
  const auto button = static_cast<PadButton>(step.value);
  if (step.pad == AutoplayPadAction::kAdd) {
    if (d.pad >= 0) {
      *why = "a controller is plugged in already";
      return false;
    }
    // Counted before the controller is attached, since real ones may be open too: the step waits
    // for a rise above this number, not for a fixed one.
    const int before = OpenPads();
    std::string failure;
    int id = -1;
    if (!OnMain([&id, &failure] { id = AttachVirtualGamepad(&failure); })) return false;
    if (id < 0) {
      *why = "cannot plug a controller in: " + failure;
      return false;
    }
    d.pad = id;
    if (!WaitUntilSeen(d, [before] { return OpenPads() > before; })) {
      *why = "the engine did not open the controller";
      return false;
    }
    return true;
  }
  if (d.pad < 0) {
    *why = "no controller is plugged in (pad add comes first)";
    return false;
  }
  switch (step.pad) {
    case AutoplayPadAction::kRemove: {
      const int before = OpenPads();
      const int pad = d.pad;
      // Forgotten before it is detached, so a later "pad add" can plug in a new one.
      d.pad = -1;
      bool removed = false;
      if (!OnMain([&removed, pad] { removed = DetachVirtualGamepad(pad); })) return false;
      if (!removed || !WaitUntilSeen(d, [before] { return OpenPads() < before; })) {
        *why = "the engine did not let the controller go";
        return false;
      }
      d.pollsAtAdvance = g_polls.load();
      return true;
    }
    case AutoplayPadAction::kPress:
      // Press, hold, note, release, in that order. The poll count is noted while the button is
      // still down, so polls made after the release count towards the next wait.
      if (!SetPadButton(d, button, true, why)) return false;
      // South and east stand for the mouse buttons: held until the engine
      // took the press, as a click is; any button gives the reader a moment.
      if (button == PadButton::kSouth) {
        HoldUntilTaken(d, [&in] { return in.pressLatch[kAnySlot].load() == 0 && in.pressEvent[kAnySlot].load() == 0; });
      } else if (button == PadButton::kEast || button == PadButton::kStart) {
        HoldUntilTaken(d, [&in] { return in.rightLatch.load() == 0 && in.rightEvent.load() == 0; });
      }
      if (!DriverSleep(d, 30)) return false;
      d.pollsAtAdvance = g_polls.load();
      return SetPadButton(d, button, false, why);
    case AutoplayPadAction::kHold:
      return SetPadButton(d, button, true, why);
    case AutoplayPadAction::kRelease:
      d.pollsAtAdvance = g_polls.load();
      return SetPadButton(d, button, false, why);
    case AutoplayPadAction::kStick: {
      const PadAxis ax = step.value == 0 ? PadAxis::kLeftX : PadAxis::kRightX;
      const PadAxis ay = step.value == 0 ? PadAxis::kLeftY : PadAxis::kRightY;
      // Turns percent into axis units: kAutoplayStickPercent gives exactly kPadAxisMax, its
      // negative the opposite end, and 0 the centre. Values between are cut towards zero. The wait
      // below compares these numbers exactly, so the engine must store the axis unchanged.
      const int vx = step.x * kPadAxisMax / kAutoplayStickPercent, vy = step.y * kPadAxisMax / kAutoplayStickPercent;
      const int pad = d.pad;
      bool set = false;
      if (!OnMain([&set, pad, ax, ay, vx, vy] {
            set = SetVirtualGamepadAxis(pad, ax, vx) && SetVirtualGamepadAxis(pad, ay, vy);
          }))
        return false;
      const auto& sx = in.padAxis[static_cast<int>(ax)];
      const auto& sy = in.padAxis[static_cast<int>(ay)];
      if (!set || !WaitUntilSeen(d, [&] { return sx.load() == vx && sy.load() == vy; })) {
        *why = "the engine did not see the stick move";
        return false;
      }
      return true;
    }
    case AutoplayPadAction::kAdd:
      break;
  }
  return false;
}

bool RunDialogStep(Driver& d, const AutoplayStep& step, std::string* why) {
  switch (step.dialog) {
    case DialogStep::kWait:
    case DialogStep::kClosed: {
      const bool wantOpen = step.dialog == DialogStep::kWait;
      const std::uint32_t start = TickCount();
      for (;;) {
        // found starts as true so that a wait without a control is content with an open dialog.
        // With a control named, it must be there, shown and enabled as well.
        bool open = false, found = true;
        if (!RunOnMainThread([&] {
              open = AnyDialogWindowOpen();
              DialogControlView view;
              if (open && (step.control > 0 || !step.label.empty()))
                found = FindDialogControl(step.control, step.label, &view) && view.shown && view.enabled;
            })) {
          return false;
        }
        // Looked at before the time-out, so a condition that holds already passes at once and one
        // that comes true during the last sleep still counts.
        if (wantOpen ? (open && found) : !open) return true;
        if (static_cast<std::int32_t>(TickCount() - start) >= step.value) {
          if (!wantOpen) {
            *why = "a dialog was still open after " + std::to_string(step.value) + " ms";
          } else if (open) {
            *why = "the dialog did not show " + ControlName(step) + " within " + std::to_string(step.value) + " ms";
          } else {
            *why = "no dialog opened within " + std::to_string(step.value) + " ms";
          }
          return false;
        }
        if (!DriverSleep(d, 10)) return false;
      }
    }
    case DialogStep::kAnswer: {
      // The question is asked by the game in its own time: wait for it.
      const std::uint32_t start = TickCount();
      DialogControlView view;
      for (;;) {
        bool found = false;
        if (!RunOnMainThread([&] { found = FindDialogControl(0, step.label, &view) && view.shown && view.enabled; })) {
          return false;
        }
        if (found) break;
        if (static_cast<std::int32_t>(TickCount() - start) >= step.value) {
          *why = "no dialog with the button \"" + step.label + "\" opened within " + std::to_string(step.value) + " ms";
          return false;
        }
        if (!DriverSleep(d, 10)) return false;
      }
      // Aims at the middle of the control: x 100 and width 75 give 137.
      const int x = view.x + view.width / 2, y = view.y + view.height / 2;
      // Noted before the click, because the answer can let the game run on to its next wait
      // immediately.
      NoteAdvance(d);
      // The pointer is moved first, then pressed and let go, all in one piece of main-thread work,
      // so no real event comes between them.
      return RunOnMainThread([x, y] {
        DialogWindowsTakeEvent(MouseEvent(EventKind::kMouseMove, x, y, 0));
        DialogWindowsTakeEvent(MouseEvent(EventKind::kMouseDown, x, y, 1));
        DialogWindowsTakeEvent(MouseEvent(EventKind::kMouseUp, x, y, 1));
      });
    }
    case DialogStep::kClick: {
      DialogControlView view;
      // Looks once and does not wait. A script whose dialog opens later needs a "dialog wait" with
      // the control first.
      if (!LookUp(step, &view, why)) return false;
      if (!view.shown) {
        *why = ControlName(step) + " is not on the page shown";
        return false;
      }
      if (!view.enabled) {
        *why = ControlName(step) + " is disabled";
        return false;
      }
      const int x = view.x + view.width / 2, y = view.y + view.height / 2;
      return RunOnMainThread([x, y] {
        DialogWindowsTakeEvent(MouseEvent(EventKind::kMouseMove, x, y, 0));
        DialogWindowsTakeEvent(MouseEvent(EventKind::kMouseDown, x, y, 1));
        DialogWindowsTakeEvent(MouseEvent(EventKind::kMouseUp, x, y, 1));
      });
    }
    case DialogStep::kSet:
    case DialogStep::kType: {
      DialogControlView view;
      if (!LookUp(step, &view, why)) return false;
      bool done = false;
      if (!RunOnMainThread([&] {
            // The control found by LookUp is driven by its id, because the step may have named it
            // by label, with no number to pass on.
            done = step.dialog == DialogStep::kSet ? DriveDialogControl(view.id, step.value)
                                                   : DriveDialogText(view.id, step.text);
          })) {
        return false;
      }
      if (!done) {
        *why = step.dialog == DialogStep::kSet
                   ? ControlName(step) + " is not a scroll bar or list that is shown and takes " +
                         std::to_string(step.value)
                   : ControlName(step) + " is not an edit field that is shown and takes the text";
        return false;
      }
      return true;
    }
    case DialogStep::kExpect: {
      DialogControlView view;
      if (!LookUp(step, &view, why)) return false;
      // The whole text must match, letter for letter; a part of it is not enough, unlike in
      // "expect error".
      if (view.text != step.text) {
        *why = "expected " + ControlName(step) + " to read \"" + step.text + "\" but it reads \"" + view.text + "\"";
        return false;
      }
      return true;
    }
    case DialogStep::kValue: {
      DialogControlView view;
      if (!LookUp(step, &view, why)) return false;
      if (view.value != step.value) {
        *why = "expected " + ControlName(step) + " to hold " + std::to_string(step.value) + " but it holds " +
               std::to_string(view.value);
        return false;
      }
      return true;
    }
    case DialogStep::kLines: {
      DialogControlView view;
      if (!LookUp(step, &view, why)) return false;
      std::string text;
      // A newline follows each line, the last included, so a control without lines gives an empty
      // file.
      for (const std::string& line : view.lines) text += line + "\n";
      if (!WriteWholeFile(step.text, text.data(), text.size())) {
        *why = "cannot write the lines to \"" + step.text + "\"";
        return false;
      }
      return true;
    }
    case DialogStep::kSnap: {
      bool written = false;
      const std::string path = step.text;
      if (!RunOnMainThread([&] {
            BgrImage image;
            // The picture is read and written in one go on the main thread. It is what the window
            // last presented, while the plain "snap" step copies the engine's screen plane.
            written = ReadPresentedPixels(&image) && WritePng(path, image);
          })) {
        return false;
      }
      if (!written) {
        *why = "cannot write the snapshot \"" + step.text + "\"";
        return false;
      }
      return true;
    }
  }
  return false;
}

bool RunStep(Driver& d, const AutoplayStep& step, std::string* why) {
  InputState& in = Input();
  switch (step.op) {
    case AutoplayOp::kWaitClick: {
      const std::uint32_t start = TickCount();
      for (;;) {
        // A fresh poll after the last advance, and the poll loop still running.
        const std::uint64_t polls = g_polls.load();
        // With 40 polls noted at the last advance, this asks for 42: the first may belong to the
        // wait just answered, and the second shows that the loop came round again. The last poll
        // must also be under 100 ms old, or the wait has ended since.
        if (polls >= d.pollsAtAdvance + 2 && static_cast<std::int32_t>(TickCount() - g_lastPollTick.load()) < 100) {
          return true;
        }
        if (static_cast<std::int32_t>(TickCount() - start) >= step.value) {
          *why = "the engine did not wait for a click within " + std::to_string(step.value) + " ms";
          return false;
        }
        if (!DriverSleep(d, 5)) return false;
      }
    }
    case AutoplayOp::kWaitScreen: {
      const std::uint32_t start = TickCount();
      for (;;) {
        const std::uint64_t polls = ScreenWaitPolls();
        if (polls >= d.screenPollsAtAdvance + 2 &&
            static_cast<std::int32_t>(TickCount() - LastScreenWaitTick()) < 100) {
          return true;
        }
        if (static_cast<std::int32_t>(TickCount() - start) >= step.value) {
          *why = "no screen waited for the player within " + std::to_string(step.value) + " ms";
          return false;
        }
        if (!DriverSleep(d, 5)) return false;
      }
    }
    case AutoplayOp::kWaitEntry: {
      const std::uint32_t start = TickCount();
      // Asks just whether the box is open now, so a box opened before this step passes at once.
      while (!EditBoxIsOpen()) {
        if (static_cast<std::int32_t>(TickCount() - start) >= step.value) {
          *why = "no text entry box opened within " + std::to_string(step.value) + " ms";
          return false;
        }
        if (!DriverSleep(d, 5)) return false;
      }
      return true;
    }
    case AutoplayOp::kType: {
      // As an input method hands its result over: SDL text input events.
      // Once the main loop has taken them all, a request to it runs after
      // their handling.
      const std::uint64_t before = TextInputEventsTaken();
      const int events = PostTextInput(step.text);
      if (events < 0) {
        *why = "the text could not be sent as text input";
        return false;
      }
      const std::uint32_t start = TickCount();
      while (TextInputEventsTaken() < before + static_cast<std::uint64_t>(events)) {
        if (static_cast<std::int32_t>(TickCount() - start) >= kAutoplayDefaultWaitMs) {
          *why = "the engine did not take the text input";
          return false;
        }
        if (!DriverSleep(d, 2)) return false;
      }
      return OnMain([] {});
    }
    case AutoplayOp::kExpectScreen: {
      const char* up = ScreenKindName(ActiveScreen());
      // Compares std::string with a C string, so contents are compared, not addresses. It looks
      // once; a "wait screen" beforehand gives a new screen time to appear.
      if (step.text != up) {
        *why = "expected the screen \"" + step.text + "\" but it is \"" + up + "\"";
        return false;
      }
      return true;
    }
    case AutoplayOp::kClick: {
      const int x = step.x, y = step.y;
      // The move decides where the click goes. If an open dialog takes it, the press and release
      // follow it there and the game sees none of them; otherwise the three go to the game.
      if (ToDialog(MouseEvent(EventKind::kMouseMove, x, y, 0))) {
        ToDialog(MouseEvent(EventKind::kMouseDown, x, y, 1));
        ToDialog(MouseEvent(EventKind::kMouseUp, x, y, 1));
        return true;
      }
      if (!OnMain([x, y] {
            OnMouseMove(x, y);
            OnMouseDown(1, x, y);
          }))
        return false;
      HoldUntilTaken(d, [&in] { return in.pressLatch[kAnySlot].load() == 0 && in.pressEvent[kAnySlot].load() == 0; });
      // The press has been taken by now, or a second has passed, and the button comes up after the
      // note, so a wait reached after the release is counted from here.
      NoteAdvance(d);
      return OnMain([] { OnMouseUp(1); });
    }
    case AutoplayOp::kRightClick: {
      const int x = step.x, y = step.y;
      if (!OnMain([x, y] {
            OnMouseMove(x, y);
            OnMouseDown(3, x, y);
          }))
        return false;
      HoldUntilTaken(d, [&in] { return in.rightLatch.load() == 0 && in.rightEvent.load() == 0; });
      NoteAdvance(d);
      return OnMain([] { OnMouseUp(3); });
    }
    case AutoplayOp::kWheel: {
      // One notch of the wheel in the 120-unit steps that Windows uses, positive for up.
      const int delta = step.value == kWheelUp ? 120 : -120;
      if (!OnMain([delta] { OnMouseWheel(delta); })) return false;
      HoldUntilTaken(d, [&in] { return in.wheel.load() == kWheelNone; });
      NoteAdvance(d);
      return true;
    }
    case AutoplayOp::kKey: {
      const int key = step.value;
      Event e;
      e.kind = EventKind::kKeyDown;
      e.key = key;
      e.shift = (step.y & kAutoplayShift) != 0;
      e.ctrl = (step.y & kAutoplayCtrl) != 0;
      e.alt = (step.y & kAutoplayAlt) != 0;
      // The same choice as for a click: a dialog that takes the key going down also gets it coming
      // up, and the game gets neither.
      if (ToDialog(e)) {
        e.kind = EventKind::kKeyUp;
        ToDialog(e);
        return true;
      }
      if (!OnMain([key] { OnKeyDown(key); })) return false;
      // Enter and Space may stand for the button; give the reader its moment.
      HoldUntilTaken(d, [&in] { return in.pressLatch[kAnySlot].load() == 0 && in.rightLatch.load() == 0; });
      if (!DriverSleep(d, 30)) return false;
      NoteAdvance(d);
      return OnMain([key] { OnKeyUp(key); });
    }
    case AutoplayOp::kWindowKey: {
      Event e;
      e.kind = EventKind::kKeyDown;
      e.key = step.value;
      e.shift = (step.y & kAutoplayShift) != 0;
      e.ctrl = (step.y & kAutoplayCtrl) != 0;
      e.alt = (step.y & kAutoplayAlt) != 0;
      // Goes through the window's event handling with its modifiers, unlike "key", which hands the
      // key to the dialogs or straight to the game's key state.
      if (!OnMain([e] { DispatchWindowEvent(e); })) return false;
      if (!DriverSleep(d, 30)) return false;
      d.pollsAtAdvance = g_polls.load();
      e.kind = EventKind::kKeyUp;
      return OnMain([e] { DispatchWindowEvent(e); });
    }
    case AutoplayOp::kHold: {
      const int key = step.value;
      // The key stays down over the following steps until a "release" of the same name.
      return OnMain([key] { OnKeyDown(key); });
    }
    case AutoplayOp::kRelease: {
      const int key = step.value;
      NoteAdvance(d);
      return OnMain([key] { OnKeyUp(key); });
    }
    case AutoplayOp::kMove: {
      const int x = step.x, y = step.y;
      return OnMain([x, y] {
        // The confirm dialog gets the first say; the game hears of the move when that call returns
        // false.
        if (!ConfirmDialogPointer(x, y, 0, false)) OnMouseMove(x, y);
      });
    }
    case AutoplayOp::kSleep:
      return DriverSleep(d, step.value);
    case AutoplayOp::kSnap: {
      // Let the system thread compose at least one frame of what is shown now.
      if (!DriverSleep(d, 80)) return false;
      BgrImage image;
      {
        // Held just for the copy, so that the plane does not change halfway through. The slower
        // writing of the file happens after it is released.
        ScopedSection frame(Locks().image);
        const Plane& screen = ScreenPlane();
        if (screen.ColorBits == nullptr || screen.LogicalWidth() <= 0 || screen.LogicalHeight() <= 0) {
          *why = "there is no screen picture to save";
          return false;
        }
        image.width = screen.LogicalWidth();
        image.height = screen.LogicalHeight();
        image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        for (int y = 0; y < image.height; ++y) {
          // Rows are copied one by one, because the image packs them without gaps while the
          // plane's own row spacing is known to PixelAt alone. At a width of 640 a row is 1920
          // bytes, and row 2 starts at byte 3840.
          std::memcpy(&image.pixels[static_cast<std::size_t>(y) * image.width * 3], screen.PixelAt(0, y),
                      static_cast<std::size_t>(image.width) * 3);
        }
      }
      // The file goes through SDL, which keeps per-thread state: write it on
      // the main thread, which outlives the driver.
      bool written = false;
      const std::string path = step.text;
      // The work refers to local variables, so it relies on the call returning after the work is
      // done.
      if (!OnMain([&image, &path, &written] { written = WritePng(path, image); })) return false;
      if (!written) {
        *why = "cannot write the snapshot \"" + step.text + "\"";
        return false;
      }
      return true;
    }
    case AutoplayOp::kExpectText: {
      // One byte longer than the saved text and filled with zeros, so a text that uses the whole
      // field still ends.
      char current[kSavedMessageTextSize + 1] = {};
      const bool locked = EnterSystemLock();
      // Copied whole under the lock, so the text and the window state checked below belong to the
      // same moment.
      const TextDisplayState shown = LiveState().textDisplay;
      std::memcpy(current, shown.currentText, kSavedMessageTextSize);
      if (locked) LeaveSystemLock();
      const std::string actual = VisibleMessageText(current);
      if (actual != step.text) {
        *why = "expected the message \"" + step.text + "\" but it is \"" + actual + "\"";
        return false;
      }
      // The text must also be where the player can read it.
      if (!step.text.empty()) {
        const PlaneTableSettings& screen = GraphicsSettings();
        std::string hidden;
        const TextRectRecord& r = shown.textRect;
        if (r.x1 <= r.x0 || r.y1 <= r.y0) {
          hidden = "the message window was never set up (command 111), so no text is drawn";
        } else if (r.x0 >= screen.windowWidth || r.y0 >= screen.windowHeight || r.x1 <= 0 || r.y1 <= 0) {
          hidden = "the message window's text rectangle lies outside the screen";
        } else if (shown.windowShown != 1 || shown.windowsErased == 1) {
          hidden = "the message window is hidden";
        } else if (GetLiveFlag(LiveFlag::kSuperSkip) != 0) {
          hidden = "super-skip is on, so messages are not drawn";
        }
        if (!hidden.empty()) {
          *why = "the message \"" + step.text + "\" is set but not on the screen: " + hidden;
          return false;
        }
      }
      return true;
    }
    case AutoplayOp::kPad:
      return RunPadStep(d, step, why);
    case AutoplayOp::kDialog:
      return RunDialogStep(d, step, why);
    case AutoplayOp::kSave:
    case AutoplayOp::kLoad: {
      {
        std::lock_guard lock(g_slotRequest.mutex);
        g_slotRequest.op = step.op;
        g_slotRequest.slot = step.value;
        // The old answer is cleared before the request is announced; otherwise a done left by an
        // earlier save would end this wait at once.
        g_slotRequest.done = false;
        g_slotRequest.failure.clear();
      }
      g_slotRequested.store(true);
      const std::uint32_t start = TickCount();
      for (;;) {
        {
          std::lock_guard lock(g_slotRequest.mutex);
          if (g_slotRequest.done) {
            *why = g_slotRequest.failure;
            break;
          }
        }
        // Taking the flag back withdraws a request that ran out of time. If it is down already,
        // the answer has just arrived, and the loop goes round once more to read it.
        if (static_cast<std::int32_t>(TickCount() - start) >= kSlotRequestMs && g_slotRequested.exchange(false)) {
          *why = "the engine did not wait for a click within " + std::to_string(kSlotRequestMs) + " ms";
          return false;
        }
        if (!DriverSleep(d, 5)) {
          // Withdrawn, so a poll that comes after the script was stopped does not start it.
          g_slotRequested.store(false);
          return false;
        }
      }
      // A load ended the click wait: the next wait is for the restored line.
      d.pollsAtAdvance = g_polls.load();
      // An empty failure text means that the save or load worked.
      return why->empty();
    }
    case AutoplayOp::kExpectError: {
      const std::uint32_t start = TickCount();
      // Looks through reports that came before this step too, so an error raised during an earlier
      // step can be allowed here.
      while (!AllowReport(step.text)) {
        if (static_cast<std::int32_t>(TickCount() - start) >= step.value) {
          *why = "expected a report containing \"" + step.text + "\" within " + std::to_string(step.value) +
                 " ms; the engine reported " + ReportsSoFar();
          return false;
        }
        if (!DriverSleep(d, 5)) return false;
      }
      return true;
    }
    case AutoplayOp::kMemory:
      std::fprintf(stderr, "orvik: autoplay: line %d: resident memory %llu kB\n", step.line,
                   static_cast<unsigned long long>(ResidentMemoryBytes() / 1024));
      return true;
    case AutoplayOp::kAllowErrors:
      g_allowAll.store(true);
      return true;
    case AutoplayOp::kQuit: {
      EngineReport r;
      // An error the script did not foresee fails the run even when each step passed. The check is
      // made at quit so that a later "expect error" still has its chance to allow it.
      if (FirstUnallowedReport(&r)) {
        *why = "the engine reported an error " +
               (r.line > 0 ? "while line " + std::to_string(r.line) + " ran" : std::string("before the first step")) +
               ": \"" + r.text + "\" (allow it with expect error \"...\" or allow errors)";
        return false;
      }
      return true;
    }
  }
  return false;
}

// The body of the driver's thread. It runs the steps in order, stops at the first failure or at
// quit, and leaves the outcome in passed and error.
void DriverMain(Driver& d) {
  for (const AutoplayStep& step : d.script.steps) {
    if (d.stop.load()) break;
    // Set before the step runs, so that a report raised by it carries the right line.
    g_stepLine.store(step.line);
    std::string why;
    if (!RunStep(d, step, &why)) {
      d.error = why.empty() ? LineError(step, "the engine ended during this step") : LineError(step, why);
      break;
    }
    if (step.op == AutoplayOp::kQuit) {
      d.passed = true;
      break;
    }
  }
  // When the thread is stopped between two steps, error stays empty on purpose, and FinishAutoplay
  // words that case itself.
  if (!d.passed && d.error.empty() && !d.stop.load()) d.error = "the script ended without quit";
  // Set after passed and error have their final values, and before the quit message that brings
  // the engine to its end.
  d.done.store(true);
  PostQuitMessage(1);
}

}  // namespace

// True for the steps that keep an output path in step.text.
bool AutoplayStepWritesFile(const AutoplayStep& step) {
  return step.op == AutoplayOp::kSnap ||
         (step.op == AutoplayOp::kDialog && (step.dialog == DialogStep::kSnap || step.dialog == DialogStep::kLines));
}

bool ParseAutoplay(const std::string& text, AutoplayScript* out, std::string* error) {
  AutoplayScript script;
  std::size_t pos = 0;
  int lineNumber = 0;
  // The test includes the end of the text, so a last line without a newline is still read. A text
  // that ends in a newline gives one empty line more, which is skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank and comment lines are counted too, so the numbers in messages match those of a text
    // editor.
    ++lineNumber;
    // Files with Windows line ends leave a carriage return here, which SplitWords would take as
    // part of the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    // A # makes a comment just as the first non-blank of a line; further on it belongs to a word.
    if (first == std::string::npos || line[first] == '#') continue;
    AutoplayStep step;
    step.line = lineNumber;
    std::string why;
    if (!ParseStep(line.substr(first), &step, &why)) {
      *error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
    // Steps gather in a local script, so *out is left alone when a later line turns out to be
    // wrong.
    script.steps.push_back(step);
  }
  *out = std::move(script);
  return true;
}

bool LoadAutoplayFile(const std::string& path, AutoplayScript* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    *error = "cannot read the autoplay file \"" + path + "\"";
    return false;
  }
  if (!ParseAutoplay(std::string(bytes.begin(), bytes.end()), out, error)) {
    *error = path + ", " + *error;
    return false;
  }
  return true;
}

// Turns a key's name into its DirectInput code, without regard to case; 0 means that the name is
// unknown.
int AutoplayKeyCode(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } kNamed[] = {
      {"enter", kKeyReturn},   {"return", kKeyReturn},  {"space", kKeySpace},     {"escape", kKeyEscape},
      {"esc", kKeyEscape},     {"ctrl", kKeyLeftControl}, {"control", kKeyLeftControl},
      {"rctrl", kKeyRightControl}, {"shift", kKeyLeftShift}, {"alt", kKeyLeftAlt},
      {"up", kKeyUp},          {"down", kKeyDown},      {"left", kKeyLeft},       {"right", kKeyRight},
      {"home", kKeyHome},      {"end", kKeyEnd},        {"pageup", kKeyPageUp},   {"pagedown", kKeyPageDown},
      {"insert", kKeyInsert},  {"delete", kKeyDelete},  {"tab", 0x0F},            {"backspace", 0x0E},
      {"f11", kKeyF11},        {"f12", kKeyF12},
  };
  const std::string n = Lower(name);
  for (const auto& k : kNamed) {
    if (n == k.name) return k.code;
  }
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    int f = 0;
    // F1 to F10 have consecutive codes, so f5 gives kKeyF1 + 4. The codes of F11 and F12 do not
    // follow on, which is why they stand in the table.
    if (ParseNumber(n.substr(1), 1, 10, &f)) return kKeyF1 + f - 1;
  }
  if (n.size() == 1) {
    // DirectInput codes follow the keyboard rows, not the alphabet.
    static const char kLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    const char c = n[0];
    // The digit row runs from 1 to 9 and then 0: '5' gives 0x06, '9' gives 0x0A, and 0 follows at
    // 0x0B.
    if (c >= '1' && c <= '9') return 0x02 + (c - '1');
    if (c == '0') return 0x0B;
    // The position in the string is the distance from the code of Q, with zero bytes for keys that
    // are not letters. A stands at index 14, which gives 0x1E, and Z at 28, which gives 0x2C.
    for (int i = 0; i < static_cast<int>(sizeof kLetters) - 1; ++i) {
      if (kLetters[i] == c && c != '\0') return 0x10 + i;
    }
  }
  return 0;
}

// Gives the text of a message as the player would read it, by running the engine's own layout over
// it and collecting the characters it places. Null or empty text gives an empty string.
std::string VisibleMessageText(const char* sjisText) {
  if (sjisText == nullptr || sjisText[0] == '\0') return {};
  auto laid = std::make_unique<LaidOutText>();
  // A rectangle no message reaches, so nothing is cut with an ellipsis.
  const TextRect everywhere{0, 0, 1 << 24, 1 << 24};
  const int count = LayoutMessage(0, everywhere, 0, 0, sjisText, 0, 255, laid.get());
  std::string sjis;
  for (int i = 0; i < count; ++i) {
    const std::uint16_t code = laid->chars[i].code;
    // Line breaks are dropped, so a script writes a message of several lines as one run of text.
    if (code == 10) continue;
    // The first byte of a character sits in the upper half of the code. 0x82A0 gives the two
    // Shift-JIS bytes 0x82 and 0xA0, while 0x4100 gives the single byte 0x41.
    sjis += static_cast<char>(code >> 8);
    if ((code & 0xFF) != 0) sjis += static_cast<char>(code & 0xFF);
  }
  return SjisToUtf8(sjis);
}

// Must run before StartAutoplay if the script is to see click waits and engine errors. Calling it
// again starts with an empty list of reports.
void InstallAutoplayHooks() {
  {
    std::lock_guard lock(g_reportMutex);
    g_reports.clear();
  }
  g_stepLine.store(0);
  g_allowAll.store(false);
  SetErrorObserver(NoteReport);
  MessageInput input = TextInput();
  // On a second call the hook is already in place. Saving it as the earlier poll would make it
  // call itself without end.
  if (input.pollSystemButtons != PollSystemButtonsAndNote) {
    g_previousPoll = input.pollSystemButtons;
    input.pollSystemButtons = PollSystemButtonsAndNote;
    // Put back as a whole copy with one member changed, so the other input functions stay as they
    // were.
    SetMessageInput(input);
  }
}

void StartAutoplay(const AutoplayScript& script) {
  g_driver = std::make_unique<Driver>();
  g_driver->script = script;
  // Polls made before the script began do not count towards its first "wait click".
  g_driver->pollsAtAdvance = g_polls.load();
  Driver* d = g_driver.get();
  g_driver->thread = StartThread("autoplay", ThreadPriority::kNormal, [d] { DriverMain(*d); });
  if (!g_driver->thread.Valid()) {
    // A failed start takes the form of a finished, failed run, so AutoplayFinished and
    // FinishAutoplay need no special case for it.
    g_driver->error = "the autoplay thread could not start";
    g_driver->done.store(true);
    PostQuitMessage(1);
  }
}

// Ends the run and gives the verdict. The error text is filled in whenever the result is false.
bool FinishAutoplay(std::string* error) {
  if (!g_driver) {
    *error = "the engine ended before the autoplay began";
    return false;
  }
  Driver& d = *g_driver;
  // Raised before the wait, because a driver in the middle of a long sleep or wait would otherwise
  // not end within the five seconds.
  d.stop.store(true);
  if (d.thread.Valid() && !d.thread.Wait(5000)) {
    *error = "the autoplay thread did not end";
    return false;
  }
  // Neither passed nor failed means that the thread was stopped between steps, so the engine
  // closed before the script reached its quit.
  if (!d.done.load() || (!d.passed && d.error.empty())) {
    *error = "the engine ended before the autoplay script did";
    return false;
  }
  if (!d.passed) *error = d.error;
  return d.passed;
}

bool AutoplayFinished() { return g_driver && g_driver->done.load(); }

std::uint64_t AutoplayClickWaitPolls() { return g_polls.load(); }
bool AutoplayEngineWaitsForClick() {
  // The count is tested first because the tick is still 0 before the first poll, and shortly after
  // the clock starts that would look recent.
  return g_polls.load() > 0 && static_cast<std::int32_t>(TickCount() - g_lastPollTick.load()) < 100;
}

}  // namespace orvik
