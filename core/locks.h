// The seventeen locks of the engine, created at start-up in a fixed order and
// shared by the subsystems named beside each.
#pragma once

#include "platform/sync.h"

namespace orvik {

struct EngineLocks {
  CriticalSection settings;        // every read of ORVIK.INI
  Semaphore system{1, 1};          // shared display and game state; waits bounded at 3000 ms
  CriticalSection star;            // star effect state
  CriticalSection glyph;           // glyph and font tables
  CriticalSection registers;       // the register tables
  Semaphore movie{1, 1};           // the five movie channels
  CriticalSection scriptFile;      // loading script files into thread buffers
  CriticalSection pack;            // reads from the pack archives
  Semaphore sound{1, 1};           // the sound library and channels
  CriticalSection log;             // appends to the error and trace logs
  CriticalSection layer;           // planes, layers and the blend tables
  CriticalSection scriptState;     // read flags, history, save-point copy, thread starts, exclusive access
  CriticalSection configWindow;    // whether the configuration window is open
  CriticalSection editBox;         // the script text entry box and its text
  CriticalSection image;           // image loading and a whole frame composition
  CriticalSection movieRenderer;   // frames handed over by the movie renderer
  CriticalSection decoder;         // the LZSS decoder's shared work storage
};

// Every wait on the system semaphore is bounded by this: a thread that cannot
// have the shared state within three seconds gives up rather than hang.
inline constexpr int kSystemLockTimeoutMs = 3000;

// The process's locks. They live for the whole process, so a thread that is
// still leaving one at shutdown never touches freed memory.
EngineLocks& Locks();

// Holds the system semaphore for a scope, waiting at most
// kSystemLockTimeoutMs. When the wait timed out it holds nothing: the caller
// checks held() and leaves the shared state alone.
class SystemSection {
 public:
  SystemSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS : held_(Locks().system.Wait(kSystemLockTimeoutMs)) {}
  ~SystemSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS {
    if (held_) Locks().system.Release();
  }
  SystemSection(const SystemSection&) = delete;
  SystemSection& operator=(const SystemSection&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

}  // namespace orvik
