// Script files: the thread buffers and label tables, loading a file loose or
// from the script archive, and the label lookup.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/core.h"
#include "core/locks.h"
#include "platform/files.h"
#include "state/state.h"
#include "script/engine_internal.h"
#include "script/script.h"

namespace orvik {
namespace {

// Buffers of the five threads, with a NUL guard after each so that a scan
// that runs to the end of a full buffer always meets a NUL.
struct ThreadText {
  std::uint8_t script[kScriptBufferSize + 16];
  std::uint8_t labels[kLabelTableBytes];
};
struct ThreadBuffers {
  std::uint8_t* script;
  std::uint8_t* labels;
  // Line starts of the file last loaded (empty: count in the buffer). Read
  // by the thread at every line, replaced by whoever loads its next file.
  std::mutex linesMutex;
  std::vector<std::int32_t> lineStarts;
};

// Line starts of a body: after every LF, and after a CR not followed by LF.
std::vector<std::int32_t> LineStarts(const std::uint8_t* body, std::int32_t length) {
  std::vector<std::int32_t> starts{0};
  for (std::int32_t i = 0; i < length; ++i) {
    if (body[i] == '\n' || (body[i] == '\r' && (i + 1 >= length || body[i + 1] != '\n'))) starts.push_back(i + 1);
  }
  return starts;
}

// Where each script thread is, as the interpreter last noted it.
struct ScenarioSpot {
  char file[kScriptFileNameSize] = {};
  int line = 0;
};
ScenarioSpot g_spots[kScriptThreads];

ThreadBuffers* Buffers() {
  // The texts come zeroed from calloc, which for a block this large takes
  // fresh pages from the system without writing them: nothing is touched
  // until a thread loads its first file (zeroing them here cost the start
  // a page fault for each of their 600-odd pages).
  static const std::unique_ptr<ThreadText[], decltype(&std::free)> texts(
      static_cast<ThreadText*>(std::calloc(kScriptThreads, sizeof(ThreadText))), &std::free);
  static const std::unique_ptr<ThreadBuffers[]> buffers = [] {
    if (!texts) throw std::bad_alloc();
    auto b = std::make_unique<ThreadBuffers[]>(kScriptThreads);
    for (int t = 0; t < kScriptThreads; ++t) {
      b[t].script = texts[t].script;
      b[t].labels = texts[t].labels;
    }
    return b;
  }();
  return buffers.get();
}

PackArchive& ScriptArchive() {
  static PackArchive archive;
  return archive;
}

}  // namespace

std::uint8_t* ScriptBuffer(int thread) { return Buffers()[thread].script; }
std::uint8_t* LabelTable(int thread) { return Buffers()[thread].labels; }

bool OpenScriptArchive(const std::string& indexPath, const std::string& dataPath) {
  ScopedSection lock(Locks().scriptFile);
  ScriptArchive() = OpenPackMemory(indexPath, dataPath);
  return IsPackOpen(ScriptArchive());
}

void CloseScriptArchive() {
  ScopedSection lock(Locks().scriptFile);
  ClosePackMemory(ScriptArchive());
}

namespace {

// Loads a file's body into `buffer` and its label table into `labels`.
// `report` false keeps every failure silent (the caller says what it means).
int LoadScriptInto(const char* fileName, std::uint8_t* buffer, std::uint8_t* labels, int thread, bool report) {
  if (fileName == nullptr) fileName = "";
  const std::size_t nameLength = std::strlen(fileName);
  if (nameLength == 0 || nameLength >= static_cast<std::size_t>(kScriptFileNameSize)) {
    if (report) ReportErrorF("ThreadNo %d : シナリオファイル%sがオープンできませんでした", thread, fileName);
    return 0;
  }

  std::vector<std::uint8_t> image;
  bool found = false;
  {
    ScopedSection lock(Locks().scriptFile);
    // The loose file beside the game wins over the archive member.
    const std::string loose = GamePath(CurrentDirectory(), std::string("Script\\") + fileName);
    constexpr std::int64_t kLargest = kLabelTableBytes + kScriptBufferSize;
    const bool haveLoose = !loose.empty() && FileExists(loose);
    if (haveLoose && FileSize(loose) > kLargest) {
      // Refused unread: no memory is taken for a file that cannot fit.
      ReportErrorF("ThreadNo %d : シナリオファイル%sの本文が%dバイトを超えています", thread, fileName,
                   kScriptBufferSize);
      return 0;
    }
    if (haveLoose && ReadWholeFile(loose, &image, kLargest)) {
      found = true;
    } else {
      const std::int64_t size = PackMemberSize(ScriptArchive(), fileName);
      if (size >= 0 && size <= kLabelTableBytes + kScriptBufferSize) {
        image.resize(static_cast<std::size_t>(size));
        found = ReadPackMemory(ScriptArchive(), fileName, image.data(), image.size()) == size;
      } else if (size > kLabelTableBytes + kScriptBufferSize) {
        if (report) ReportErrorF("ThreadNo %d : シナリオファイル%sの本文が%dバイトを超えています", thread, fileName,
                     kScriptBufferSize);
        return 0;
      }
    }
    if (!found) {
      if (report) ReportErrorF("ThreadNo %d : シナリオファイル%sがオープンできませんでした", thread, fileName);
      return 0;
    }
    if (image.size() > static_cast<std::size_t>(kLabelTableBytes + kScriptBufferSize)) {
      if (report) ReportErrorF("ThreadNo %d : シナリオファイル%sの本文が%dバイトを超えています", thread, fileName,
                   kScriptBufferSize);
      return 0;
    }
    // The split reports a file too short for its label table and writes nothing then.
    std::vector<std::uint8_t> table(kLabelTableBytes), body(image.size());
    const int length = SplitScriptFile(image.data(), image.size(), table.data(), body.data(), body.size(), fileName);
    if (length < 0 || length > kScriptBufferSize) return 0;
    // A body made with another asset key descrambles to noise: refused, and
    // the thread keeps what it had.
    if (!ScriptBodyLooksLikeText(body.data(), static_cast<std::size_t>(length))) {
      if (report) {
        ReportErrorF("ThreadNo %d : シナリオファイル%sの本文が読めません\n"
                     "（このビルドのアセットキーで作られていない可能性があります）",
                     thread, fileName);
      }
      return 0;
    }
    std::memcpy(labels, table.data(), kLabelTableBytes);
    std::memcpy(buffer, body.data(), static_cast<std::size_t>(length));
    if (thread >= 0 && thread < kScriptThreads && buffer == ScriptBuffer(thread)) {
      std::vector<std::int32_t> starts = LineStarts(body.data(), length);
      std::lock_guard lines(Buffers()[thread].linesMutex);
      Buffers()[thread].lineStarts.swap(starts);
    }
    // Nothing of a longer earlier file may stay behind the new body.
    std::memset(buffer + length, 0, static_cast<std::size_t>(kScriptBufferSize - length));
  }
  if (thread >= 0) TraceF(thread, "\nThreadNo %02d\tScriptFile ++++%s++++\n\n", thread, fileName);
  return 1;
}

}  // namespace

int LoadScriptFile(const char* fileName, std::uint8_t* buffer, int thread) {
  return LoadScriptInto(fileName, buffer, LabelTable(thread), thread, true);
}

int LoadScriptBody(const char* fileName, std::uint8_t* buffer) {
  std::uint8_t labels[kLabelTableBytes];
  return LoadScriptInto(fileName, buffer, labels, -1, false);
}

int ScriptLineOf(int thread, std::int32_t pos) {
  if (thread < 0 || thread >= kScriptThreads || pos < 0) return 0;
  std::lock_guard lines(Buffers()[thread].linesMutex);
  const std::vector<std::int32_t>& starts = Buffers()[thread].lineStarts;
  if (starts.empty()) {
    // Text put into the buffer directly (tests, tools): count what is there.
    const std::uint8_t* b = ScriptBuffer(thread);
    int line = 1;
    for (std::int32_t i = 0; i < pos && i < kScriptBufferSize; ++i) {
      if (b[i] == '\n' || (b[i] == '\r' && b[i + 1] != '\n')) ++line;
    }
    return line;
  }
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
}

void NoteScenarioLine(int thread, const char* fileName, std::int32_t linePos) {
  if (thread < 0 || thread >= kScriptThreads) return;
  ScenarioSpot& spot = g_spots[thread];
  std::memcpy(spot.file, fileName, kScriptFileNameSize);
  spot.file[kScriptFileNameSize - 1] = '\0';
  spot.line = ScriptLineOf(thread, linePos);
}

std::string CurrentScenarioPlace() {
  const int thread = CurrentScriptThread();
  if (thread < 0 || thread >= kScriptThreads) return {};
  const ScenarioSpot& spot = g_spots[thread];
  if (spot.line <= 0 || spot.file[0] == '\0') return {};
  return std::string(spot.file) + ":" + std::to_string(spot.line);
}

int FindScenarioLabel(const char* label, std::int32_t* position, int thread) {
  const std::uint8_t* table = LabelTable(thread);
  const std::string_view wanted(label ? label : "");
  for (int i = 0; i < kLabelEntries; ++i) {
    const std::uint8_t* entry = table + i * 36;
    const char* name = reinterpret_cast<const char*>(entry);
    const std::size_t length = strnlen(name, kLabelNameSize - 1);
    if (length == 0) break;
    if (std::string_view(name, length) != wanted) continue;
    std::int32_t where = 0;
    std::memcpy(&where, entry + kLabelNameSize, sizeof where);
    if (where < 0 || where > kScriptBufferSize) {
      ReportErrorF("ThreadNo %d : シナリオナンバー %s の位置 %d がファイルの外を指しています", thread, label, where);
      return 0;
    }
    *position = where;
    return 1;
  }
  ReportErrorF("ThreadNo %d : シナリオナンバー %s がありません ", thread, label ? label : "");
  return 0;
}

int SwitchScriptFile(int thread, const char* file) {
  if (!LoadScriptFile(file, ScriptBuffer(thread), thread)) return 0;
  // Other threads' save points take the name under this lock.
  ScopedSection lock(Locks().scriptState);
  CopyTextField(ThreadRecord(thread).fileName, kScriptFileNameSize, file);
  return 1;
}

}  // namespace orvik
