// Fuzz targets feed broken input on purpose: keep the error routine's
// message boxes (standard error when headless) out of the way.
#pragma once

#include "core/core.h"

namespace orvik::fuzz {

inline void QuietErrors() {
  static const bool once = [] {
    SetErrorBoxHook([](std::string_view, std::string_view) {});
    return true;
  }();
  (void)once;
}

}  // namespace orvik::fuzz
