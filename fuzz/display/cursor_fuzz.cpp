// Cursor files as the settings name them: .cur images and RIFF animated
// cursors. Whatever the bytes, loading gives a handle or a reason, never a
// crash; every loaded cursor is freed again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  std::string why;
  const int handle = orvik::LoadCursorImage(file, &why);
  if (handle == 0 && why.empty()) __builtin_trap();  // a refusal always says why
  orvik::FreeCursors();
  return 0;
}
