// save dump: what a save file holds, as JSON.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "save/save.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

// A minimal JSON writer: values are appended in order, commas as needed.
class Json {
 public:
  // The document so far; complete once the outermost bracket has been closed.
  std::string text;

  // The bracket is itself a value and may need a comma before it; the first item inside does not.
  void Open(char c) {
    Comma();
    text.push_back(c);
    first_ = true;
  }
  // The closed container counts as an item of its parent, so whatever follows needs a comma. That
  // is why one flag is enough and no stack of levels is kept.
  void Close(char c) {
    text.push_back(c);
    first_ = false;
  }
  // Returns the writer so that the value can be chained: Key("a").Int(1) followed by
  // Key("b").Int(2) gives "a":1,"b":2.
  Json& Key(const char* k) {
    Comma();
    String(k);
    text.push_back(':');
    first_ = true;  // the value follows without a comma
    return *this;
  }
  void Int(std::int64_t v) {
    Comma();
    text.append(std::to_string(v));
  }
  void Bool(bool v) {
    Comma();
    text.append(v ? "true" : "false");
  }
  void Null() {
    Comma();
    text.append("null");
  }
  void Str(const std::string& utf8) {
    Comma();
    String(utf8);
  }

 private:
  // Called before each key and value. It clears the flag, so the value after a key skips its comma
  // but the next key gets one.
  void Comma() {
    if (!first_) text.push_back(',');
    first_ = false;
  }
  // Escapes quotes, backslashes and control characters. The loop variable is unsigned so that
  // UTF-8 bytes from 0x80 up are not mistaken for values below 0x20 and pass unchanged.
  void String(const std::string& s) {
    text.push_back('"');
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        text.push_back('\\');
        text.push_back(static_cast<char>(c));
      } else if (c < 0x20) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        text.append(esc);
      } else {
        text.push_back(static_cast<char>(c));
      }
    }
    text.push_back('"');
  }
  // True when the next item takes no comma: at the start, after Open and after Key.
  bool first_ = true;
};

// A NUL-terminated Shift-JIS field (at most `size` bytes) in UTF-8.
std::string Text(const char* field, std::size_t size) { return SjisToUtf8(std::string(field, strnlen(field, size))); }

// These names serve both the JSON output and the --kind option, which KindByName matches against
// them exactly, case included.
const char* KindName(SaveKind kind) {
  switch (kind) {
    case SaveKind::kGlobal: return "global";
    case SaveKind::kSlot: return "slot";
    case SaveKind::kSceneSel: return "scene";
  }
  return "";
}

bool KindByName(const std::string& name, SaveKind* kind) {
  for (SaveKind k : {SaveKind::kGlobal, SaveKind::kSlot, SaveKind::kSceneSel}) {
    if (name == KindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// The kind a file's name suggests: "GlobalSave.sav", "*.sld", else a slot.
SaveKind KindOfName(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken.
  std::string base = path.substr(path.find_last_of('/') + 1);
  for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (base == "globalsave.sav") return SaveKind::kGlobal;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".sld") == 0) return SaveKind::kSceneSel;
  return SaveKind::kSlot;
}

void DumpState(Json& j, const StateImage& s) {
  j.Open('{');
  j.Key("saveTime").Open('{');
  // The order is that of the stored values, as in the Windows SYSTEMTIME structure: the day of the
  // week comes before the day.
  const char* parts[] = {"year", "month", "dayOfWeek", "day", "hour", "minute", "second", "millisecond"};
  for (int i = 0; i < 8; ++i) j.Key(parts[i]).Int(s.saveTime[i]);
  j.Close('}');
  j.Key("title").Str(Text(s.saveTitle, sizeof s.saveTitle));
  j.Key("lastMessage").Str(Text(s.lastMessage, sizeof s.lastMessage));
  j.Key("threads").Open('[');
  for (int t = 0; t < kScriptThreads; ++t) {
    const ScriptThreadRecord& r = s.threads[t];
    j.Open('{');
    j.Key("thread").Int(t);
    // Only the value 1 counts as active; another nonzero value shows as false, unlike
    // playClockRunning below.
    j.Key("active").Bool(r.active == 1);
    j.Key("readPos").Int(r.readPos);
    j.Key("savePos").Int(r.savePos);
    j.Key("script").Str(Text(r.fileName, sizeof r.fileName));
    j.Close('}');
  }
  j.Close(']');
  j.Key("planes").Open('{');
  for (int p = 0; p < kPlaneNameCapacity; ++p) {
    // Unnamed planes are left out, so the plane number is the key: a name in plane 3 alone gives
    // {"3":"..."}.
    if (s.planeNames[p][0]) j.Key(std::to_string(p).c_str()).Str(Text(s.planeNames[p], sizeof s.planeNames[p]));
  }
  j.Close('}');
  j.Key("wndPlanes").Open('{');
  for (int p = 0; p < kWndPlanes; ++p) {
    if (s.wndPlaneNames[p][0]) j.Key(std::to_string(p).c_str()).Str(Text(s.wndPlaneNames[p], sizeof s.wndPlaneNames[p]));
  }
  j.Close('}');
  j.Key("sound").Open('[');
  for (int c = 0; c < kScriptSoundChannels; ++c) {
    j.Open('{');
    j.Key("channel").Int(c);
    j.Key("name").Str(Text(s.channelNames[c], sizeof s.channelNames[c]));
    j.Key("state").Int(s.channelStates[c]);
    j.Key("streamArg").Int(s.channelStreamArgs[c]);
    j.Close('}');
  }
  j.Close(']');
  j.Key("playTimeMs").Int(s.playTime);
  j.Key("playClockRunning").Bool(s.playClockRunning != 0);
  j.Key("fixedThumbnail").Bool(s.fixedThumbnail == 1);
  j.Key("sceneFlg").Int(s.sceneFlg);
  j.Close('}');
}

void DumpGlobal(Json& j, const GlobalImage& g) {
  j.Open('{');
  j.Key("settings").Open('{');
  for (const UserSettingField& f : kUserSettingFields) {
    j.Key(f.name);
    // A single setting becomes a plain number, a repeated one an array whose elements lie 4 bytes
    // apart; the third is read at offset + 8.
    if (f.count == 1) {
      j.Int(UserSettingAt(g.settings, f.offset));
      continue;
    }
    j.Open('[');
    for (int i = 0; i < f.count; ++i) j.Int(UserSettingAt(g.settings, f.offset + 4 * i));
    j.Close(']');
  }
  j.Close('}');
  j.Key("gameCount").Int(g.gameCount);
  j.Key("systemMenuFlg").Int(g.systemMenuFlg);
  j.Key("namePrefix").Str(Text(g.namePrefix, sizeof g.namePrefix));
  j.Key("nameSuffix").Str(Text(g.nameSuffix, sizeof g.nameSuffix));
  int marks = 0;
  for (std::uint8_t m : g.readMarks) marks += m != 0;
  j.Key("readMarksSet").Int(marks);
  // Registers in use (the stored counts are the tables' probe lengths).
  int ints = 0, chars = 0;
  for (const IntRegisterRecord& r : g.globalInt) ints += r.used != 0;
  for (const CharRegisterRecord& r : g.globalChar) chars += r.used != 0;
  j.Key("globalIntRegisters").Int(ints);
  j.Key("globalCharRegisters").Int(chars);
  j.Key("sceneSeqReturn").Int(g.sceneSeqReturn);
  j.Close('}');
}

}  // namespace

// Prints the JSON on standard output even for a defective file, then reports the defect on
// standard error and returns 1.
int SaveDump(const Invocation& inv) {
  ArchiveKeys keys;
  if (!ResolveKeys(inv, &keys)) return 1;
  const std::string& path = inv.args[0];
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(path, &file)) return Fail("cannot read " + path);
  // The name gives a first guess, which a valid --kind overrides. An explicit kind also rules out
  // the trials of other kinds below.
  SaveKind kind = KindOfName(path);
  if (inv.Has("kind") && !KindByName(inv.Option("kind"), &kind)) return Fail("--kind must be global, slot or scene");

  SaveFileInfo info = InspectSaveFile(kind, file, keys.archiveKey);
  if (info.defect != SaveDefect::kNone && !inv.Has("kind")) {
    // A renamed file: the kind whose records come out whole wins.
    for (SaveKind other : {SaveKind::kSlot, SaveKind::kGlobal, SaveKind::kSceneSel}) {
      // This kind has already failed. If the others fail too, info keeps the first result, so the
      // defect shown belongs to the kind first assumed.
      if (other == kind) continue;
      SaveFileInfo trial = InspectSaveFile(other, file, keys.archiveKey);
      if (trial.defect == SaveDefect::kNone) {
        info = std::move(trial);
        break;
      }
    }
  }

  Json j;
  j.Open('{');
  j.Key("file").Str(path);
  // Taken from info, since a successful trial may have changed the kind.
  j.Key("kind").Str(KindName(info.kind));
  j.Key("fileSize").Int(static_cast<std::int64_t>(file.size()));
  j.Key("storedLengths").Open('[');
  for (int b = 0; b < info.blockCount; ++b) j.Int(info.storedLength[b]);
  j.Close(']');
  j.Key("decodedLengths").Open('[');
  for (int b = 0; b < info.blockCount; ++b) j.Int(info.decodedLength[b]);
  j.Close(']');
  j.Key("seed").Int(info.seed);
  j.Key("defect");
  if (info.defect == SaveDefect::kNone) {
    j.Null();
  } else {
    j.Str(SaveDefectName(info.defect));
  }
  // The copies below take whole structures out of the records, so they depend on an inspection
  // that found no defect.
  if (info.defect == SaveDefect::kNone) {
    if (info.kind == SaveKind::kSlot) {
      auto state = std::make_unique<StateImage>();
      // A slot file holds two full states, in this order.
      const char* names[] = {"savePoint", "choice"};
      for (int b = 0; b < 2; ++b) {
        // Copied into an object of its own because the record is a plain byte buffer, not a
        // StateImage that could be read in place.
        std::memcpy(static_cast<void*>(state.get()), info.record[b].data(), sizeof(StateImage));
        DumpState(j.Key(names[b]), *state);
      }
    } else if (info.kind == SaveKind::kGlobal) {
      auto global = std::make_unique<GlobalImage>();
      std::memcpy(static_cast<void*>(global.get()), info.record[0].data(), sizeof(GlobalImage));
      DumpGlobal(j.Key("global"), *global);
    } else {
      // Scene records are not broken into fields; their bytes 0x0a 0xff appear as "0aff".
      std::string hex;
      for (std::uint8_t byte : info.record[0]) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", byte);
        hex.append(h);
      }
      j.Key("data").Str(hex);
    }
  }
  j.Close('}');
  std::printf("%s\n", j.text.c_str());
  if (info.defect != SaveDefect::kNone) {
    return Fail(path + ": " + SaveDefectName(info.defect) + " (is the archive key right?)");
  }
  return 0;
}

}  // namespace orvik::tool
