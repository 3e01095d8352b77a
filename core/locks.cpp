#include "core/locks.h"

namespace orvik {

EngineLocks& Locks() {
  // Never destroyed: detached threads may still leave a lock while the process ends.
  static EngineLocks* locks = new EngineLocks;
  return *locks;
}

}  // namespace orvik
