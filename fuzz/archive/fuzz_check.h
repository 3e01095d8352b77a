// The fuzz targets' assertion: a broken invariant stops the run at once, in
// every build type, so the fuzzer keeps the input that broke it.
#pragma once

namespace orvik::fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace orvik::fuzz
