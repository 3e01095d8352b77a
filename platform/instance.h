// The one-instance-per-machine lock: an advisory lock (flock) on a lock file
// in $XDG_RUNTIME_DIR, or /tmp when that is unset. The lock lives until the
// process ends, when the system lets it go even after a crash.
#pragma once

#include <string>
#include <string_view>

namespace orvik {

enum class InstanceLock {
  kAcquired,  // this process is the only one
  kHeldElsewhere,  // another process holds it
  kFailed,    // the lock file could not be opened or locked
};

// Path of the lock file for `name` (characters outside [A-Za-z0-9._-] become "_").
std::string InstanceLockPath(std::string_view name);
// Takes the lock named `name`. Calling it again after kAcquired is harmless.
InstanceLock AcquireSingleInstance(std::string_view name);
// Lets the lock go early (tests); the process end does it otherwise.
void ReleaseSingleInstance();

}  // namespace orvik
