// The save files of the game folder: the global file, the slot files and
// the scene-sequence files, written crash-safe and read with every check.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <new>

#include "archive/archive.h"
#include "core/core.h"
#include "core/locks.h"
#include "core/setting_keys.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "save/internal.h"
#include "save/save.h"

namespace orvik {
namespace {

constexpr char kGlobalSaveName[] = "GlobalSave.sav";
constexpr char kSlotWord[] = "Save";
constexpr char kSceneSelWord[] = "SceneSelData";

// Reports of the failure table.
constexpr char kCannotOpen[] = "セーブファイルが開けません";
constexpr char kCannotCreate[] = "セーブファイルが作成できませんでした\nＨＤの空き容量が足りないか、又はＨＤのエラーです";
constexpr char kSceneSelCannotOpen[] = "セーブファイルが開けません\nこのデータは保存されません。";
constexpr char kNoInMemory[] = "セーブ用Inメモリが作成できませんでした";
constexpr char kNoOutMemory[] = "セーブ用Outメモリが作成できませんでした";
constexpr char kCannotDelete[] = "セーブデータが削除できませんでした。";

std::string SavePath(const char* fileName) {
  char name[64];
  std::snprintf(name, sizeof name, "Save\\%s", fileName);
  return GamePath(CurrentDirectory(), name);
}

bool SlotInRange(int n) { return n >= 0 && n < kSaveSlotCount; }
bool SceneSelInRange(int n) { return n >= 0 && n < kSceneSelFileCount; }

void ReportBadSlot(int n) { ReportErrorF("セーブデータ番号%dは0から%dの範囲にありません", n, kSaveSlotCount - 1); }

// The messages above are the engine's own text, written in UTF-8 here.
void Report(const char* utf8) { ReportError(Utf8ToSjis(utf8)); }

std::unique_ptr<std::uint8_t[]> Buffer(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

void ReportBroken(const std::string& path, SaveDefect defect) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  ReportErrorF("セーブファイル%sが壊れているため読み込めませんでした\n%s", name.c_str(),
               Utf8ToSjis(SaveDefectMessage(defect)).c_str());
}

// The buffers of one write: one In and one Out per block (the blocks of a
// slot file are compressed side by side). Each failure to get one is reported.
struct WriteBuffers {
  std::unique_ptr<std::uint8_t[]> in[2];
  std::unique_ptr<std::uint8_t[]> out[2];

  bool Allocate(std::size_t size, int blocks) {
    for (int b = 0; b < blocks; ++b) {
      in[b] = Buffer(size);
      if (!in[b]) {
        Report(kNoInMemory);
        return false;
      }
      out[b] = Buffer(size);
      if (!out[b]) {
        Report(kNoOutMemory);
        return false;
      }
    }
    return true;
  }
};

// Runs `work` on a helper thread, or here when none can be had; the result
// is waited for when the returned object goes.
class Beside {
 public:
  explicit Beside(std::function<void()> work) {
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error&) {
      work();
    }
  }
  ~Beside() {
    if (thread_.joinable()) thread_.join();
  }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

 private:
  std::thread thread_;
};

// One writer per file at a time (each file has its own temporary file), so
// that the global file written by a slot save, the script command and
// shutdown never meet; different files are written side by side.
std::mutex& FileLock(const std::string& path) {
  static std::mutex locks[16];
  return locks[std::hash<std::string>{}(path) % std::size(locks)];
}

// Compresses the records (each copied into its In buffer by `fill` first, so
// that the caller can take its lock for the copy only), scrambles them with
// one stream and writes the file safely. False when the file was not written
// (reported with `cannotWrite`).
template <typename Fill>
bool WriteContainer(SaveKind kind, const std::string& path, Fill fill, const char* cannotWrite) {
  const int blocks = SaveBlockCount(kind);
  const std::size_t capacity = SaveBufferSize(kind);
  WriteBuffers buffers;
  if (!buffers.Allocate(capacity, blocks)) return false;
  std::uint8_t* starts[2] = {buffers.out[0].get(), buffers.out[1].get()};
  int compressed[2] = {0, 0};
  auto compress = [&](int b) {
    fill(b, buffers.in[b].get());
    compressed[b] = CompressSaveRecord(buffers.in[b].get(), SaveRecordSize(kind, b), starts[b], capacity);
  };
  if (blocks == 2) {
    Beside second([&] { compress(1); });
    compress(0);
  } else {
    compress(0);
  }
  std::size_t lengths[2] = {0, 0};
  for (int b = 0; b < blocks; ++b) {
    if (compressed[b] < 0) {
      Report(cannotWrite);
      return false;
    }
    lengths[b] = static_cast<std::size_t>(compressed[b]);
  }
  const std::uint8_t seed = NewSaveSeed();
  ScrambleSaveBlocks(starts, lengths, blocks, seed, BuildKeys().archiveKey);

  std::uint8_t header[kSaveHeaderSize];
  BuildSaveHeader(header);
  std::uint8_t stored[8];
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < 4; ++i) stored[4 * b + i] = static_cast<std::uint8_t>(lengths[b] >> (8 * i));
  }
  const FilePiece pieces[] = {
      {header, sizeof header},
      {stored, 4u * blocks},
      {starts[0], lengths[0]},
      {starts[1], lengths[1]},
      {&seed, 1},
  };
  std::lock_guard lock(FileLock(path));
  if (path.empty() || WriteFileSafely(path, pieces, std::size(pieces)) != SafeWriteStep::kNone) {
    Report(cannotWrite);
    return false;
  }
  return true;
}

// Reads and checks a file of `kind` into `records`. kBroken leaves them as
// they were, unless they are the caller's `scratch`; `defect` tells why.
SaveRead ReadContainer(SaveKind kind, const std::string& path, std::uint8_t* const records[], SaveDefect* defect,
                       bool scratch = false) {
  *defect = SaveDefect::kNone;
  if (path.empty() || !FileExists(path)) return SaveRead::kAbsent;
  std::vector<std::uint8_t> file;
  if (!ReadFilePrefix(path, SaveMaxFileSize(kind), &file)) {
    *defect = SaveDefect::kUnreadable;
    return SaveRead::kBroken;
  }
  *defect = scratch ? DecodeSaveFileIntoScratch(kind, file, BuildKeys().archiveKey, records)
                    : DecodeSaveFile(kind, file, BuildKeys().archiveKey, records);
  return *defect == SaveDefect::kNone ? SaveRead::kOk : SaveRead::kBroken;
}

// The global record is written by script threads (registers under their
// lock, read marks under the script-state lock): copy it whole under both.
void CopyGlobalOut(std::uint8_t* to) {
  ScopedSection state(Locks().scriptState);
  ScopedSection registers(Locks().registers);
  std::memcpy(to, &LiveGlobal(), sizeof(GlobalImage));
}

void CopyGlobalIn(const GlobalImage& from) {
  ScopedSection state(Locks().scriptState);
  ScopedSection registers(Locks().registers);
  std::memcpy(static_cast<void*>(&LiveGlobal()), &from, sizeof(GlobalImage));
}

// A global file that is there but cannot be read (no read permission) is the
// player's to mend: for the rest of the run it is neither moved nor written
// over, and each write is reported as one that cannot open the file.
std::atomic<bool> g_globalUntouchable{false};

bool WriteGlobal(const char* cannotWrite) {
  if (g_globalUntouchable.load()) {
    Report(cannotWrite);
    return false;
  }
  return WriteContainer(SaveKind::kGlobal, GlobalSavePath(), [](int, std::uint8_t* in) { CopyGlobalOut(in); },
                        cannotWrite);
}

}  // namespace

std::string GlobalSavePath() { return SavePath(kGlobalSaveName); }

std::string SlotPath(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%d.sav", kSlotWord, n);
  return SavePath(name);
}

std::string SceneSelPath(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%d.sld", kSceneSelWord, n);
  return SavePath(name);
}

int WriteGlobalSave() { return WriteGlobal(kCannotOpen) ? 1 : 0; }

SaveRead ReadGlobalSaveQuietly(SaveDefect* defect) {
  *defect = SaveDefect::kNone;
  std::unique_ptr<GlobalImage> scratch(new (std::nothrow) GlobalImage);
  if (!scratch) {
    *defect = SaveDefect::kNoMemory;
    return SaveRead::kBroken;
  }
  std::uint8_t* const records[] = {reinterpret_cast<std::uint8_t*>(scratch.get())};
  const SaveRead read = ReadContainer(SaveKind::kGlobal, GlobalSavePath(), records, defect, /*scratch=*/true);
  if (read == SaveRead::kOk) CopyGlobalIn(*scratch);
  return read;
}

namespace {

struct GlobalPrefetch {
  bool ready = false;
  std::string path;
  SaveRead read = SaveRead::kAbsent;
  SaveDefect defect = SaveDefect::kNone;
  std::unique_ptr<GlobalImage> image;
};
std::mutex g_prefetchMutex;
GlobalPrefetch g_prefetch;

}  // namespace

void PrefetchGlobalSave() {
  GlobalPrefetch p;
  p.path = GlobalSavePath();
  p.image.reset(new (std::nothrow) GlobalImage);
  if (p.path.empty() || !p.image) return;
  std::uint8_t* const records[] = {reinterpret_cast<std::uint8_t*>(p.image.get())};
  p.read = ReadContainer(SaveKind::kGlobal, p.path, records, &p.defect, /*scratch=*/true);
  p.ready = true;
  std::lock_guard lock(g_prefetchMutex);
  g_prefetch = std::move(p);
}

void DropGlobalSavePrefetch() {
  std::lock_guard lock(g_prefetchMutex);
  g_prefetch = GlobalPrefetch{};
}

bool TakePrefetchedGlobalSave(const std::string& path, SaveRead* read, SaveDefect* defect) {
  GlobalPrefetch p;
  {
    std::lock_guard lock(g_prefetchMutex);
    p = std::move(g_prefetch);
    g_prefetch = GlobalPrefetch{};
  }
  if (!p.ready || p.path != path) return false;
  if (p.read == SaveRead::kOk) CopyGlobalIn(*p.image);
  *read = p.read;
  *defect = p.defect;
  return true;
}

SaveRead ReadGlobalSaveFile(SaveDefect* defect) {
  SaveDefect found;
  const SaveRead read = ReadGlobalSaveQuietly(&found);
  if (defect) *defect = found;
  if (read == SaveRead::kBroken) ReportBroken(GlobalSavePath(), found);
  return read;
}

int ReadGlobalSave() { return ReadGlobalSaveFile() == SaveRead::kBroken ? 0 : 1; }

int WriteNewGlobalSave() { return WriteGlobal(kCannotCreate) ? 1 : 0; }

void ReportGlobalSaveReplaced(SaveDefect defect, bool kept) {
  const std::string why = Utf8ToSjis(SaveDefectMessage(defect));
  if (kept) {
    ReportErrorF("セーブファイルGlobalSave.savが壊れているため読み込めませんでした\n%s\n"
                 "設定を初期状態に戻して新しく作成します（壊れたファイルはGlobalSave.sav.brokenとして残しました）",
                 why.c_str());
  } else {
    ReportErrorF("セーブファイルGlobalSave.savが壊れているため読み込めませんでした\n%s\n設定を初期状態に戻して新しく作成します",
                 why.c_str());
  }
}

void KeepUnreadableGlobalSave(bool keep) { g_globalUntouchable.store(keep); }

void ReportNoInMemory() { Report(kNoInMemory); }

void ReportBrokenSlot(int n, SaveDefect defect) {
  if (defect == SaveDefect::kNoMemory) {
    Report(kNoInMemory);
    return;
  }
  ReportBroken(SlotPath(n), defect);
}

int SaveSlot(int n) {
  if (!SlotInRange(n)) {
    ReportBadSlot(n);
    return 0;
  }
  // The global file is written beside the slot file; a failure there is
  // reported and the slot is saved all the same.
  Beside global([] { WriteGlobalSave(); });
  const LocalTime now = NowLocal();
  const std::uint16_t stamp[8] = {
      static_cast<std::uint16_t>(now.year),   static_cast<std::uint16_t>(now.month),
      static_cast<std::uint16_t>(now.dayOfWeek), static_cast<std::uint16_t>(now.day),
      static_cast<std::uint16_t>(now.hour),   static_cast<std::uint16_t>(now.minute),
      static_cast<std::uint16_t>(now.second), static_cast<std::uint16_t>(now.millisecond),
  };
  {
    ScopedSection lock(Locks().scriptState);
    std::memcpy(LiveState().saveTime, stamp, sizeof stamp);
    std::memcpy(SavePointCopy().saveTime, stamp, sizeof stamp);
  }
  auto fill = [](int block, std::uint8_t* in) {
    // Interpreters refresh the save-point copy under the script-state lock;
    // the choice copy is taken under it too.
    ScopedSection lock(Locks().scriptState);
    std::memcpy(in, block == 0 ? &SavePointCopy() : &ChoiceCopy(), sizeof(StateImage));
  };
  return WriteContainer(SaveKind::kSlot, SlotPath(n), fill, kCannotCreate) ? 1 : 0;
}

SaveRead ReadSlot(int n, StateImage* savePoint, StateImage* choice, SaveDefect* defect) {
  SaveDefect found = SaveDefect::kNone;
  SaveRead read = SaveRead::kAbsent;
  if (SlotInRange(n)) {
    std::uint8_t* const records[] = {reinterpret_cast<std::uint8_t*>(savePoint), reinterpret_cast<std::uint8_t*>(choice)};
    read = ReadContainer(SaveKind::kSlot, SlotPath(n), records, &found);
  }
  if (defect) *defect = found;
  return read;
}

int DeleteSaveData(int n) {
  if (!SlotInRange(n)) {
    ReportBadSlot(n);
    return 0;
  }
  const std::string path = SlotPath(n);
  std::lock_guard lock(FileLock(path));
  if (!path.empty() && RemoveFileIfPresent(path)) return 1;
  if (DebugMode1Enabled()) WriteTrace(0, "DeleteSaveData Error\n");
  Report(kCannotDelete);
  return 0;
}

int DeleteAllSaveData() {
  for (int n = 0; n < kSaveSlotCount; ++n) {
    const std::string path = SlotPath(n);
    if (path.empty()) continue;
    std::lock_guard lock(FileLock(path));
    RemoveFileIfPresent(path);
    RemoveFileIfPresent(path + ".tmp");  // left by a save that was cut short
  }
  return 1;
}

int WriteSceneSelData(const std::uint8_t data[kSceneSelDataSize], int n) {
  if (!SceneSelInRange(n)) {
    ReportErrorF("シーンセレクトデータ番号%dは0から%dの範囲にありません", n, kSceneSelFileCount - 1);
    return 0;
  }
  auto fill = [data](int, std::uint8_t* in) { std::memcpy(in, data, kSceneSelDataSize); };
  return WriteContainer(SaveKind::kSceneSel, SceneSelPath(n), fill, kSceneSelCannotOpen) ? 1 : 0;
}

SaveRead ReadSceneSelData(std::uint8_t data[kSceneSelDataSize], int n) {
  if (!SceneSelInRange(n)) return SaveRead::kAbsent;
  std::uint8_t* const records[] = {data};
  SaveDefect defect;
  const std::string path = SceneSelPath(n);
  const SaveRead read = ReadContainer(SaveKind::kSceneSel, path, records, &defect);
  if (read == SaveRead::kBroken) ReportBroken(path, defect);
  return read;
}

}  // namespace orvik
