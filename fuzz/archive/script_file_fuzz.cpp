// Script file loading: the label table and the descrambled body, as the
// script loader splits a loose file or an archive member, into a buffer of
// the thread's size. The scramble must undo itself.
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "fuzz/archive/fuzz_check.h"
#include "fuzz/archive/quiet_errors.h"

using orvik::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace orvik;
  fuzz::QuietErrors();
  static std::uint8_t* body = new std::uint8_t[kScriptBodyCapacity];
  std::uint8_t table[kScriptLabelTableSize];
  const std::size_t capacity = size > 0 && (input[0] & 1) ? 64 : kScriptBodyCapacity;
  int n = SplitScriptFile(input, size, table, body, capacity, "fuzz.dat");
  if (n < 0) {
    Check(size < static_cast<std::size_t>(kScriptLabelTableSize) || size - kScriptLabelTableSize > capacity);
    return 0;
  }
  Check(static_cast<std::size_t>(n) == size - kScriptLabelTableSize);
  auto labels = ReadScriptLabels(table);
  Check(labels.size() <= static_cast<std::size_t>(kScriptLabelCount));
  for (const auto& l : labels) Check(!l.name.empty() && l.name.size() < static_cast<std::size_t>(kScriptLabelNameSize));
  // Scrambling the descrambled body again restores the file's body whenever
  // the seed byte sits at an odd offset (even lengths).
  if (n % 2 == 0 && n > 0) {
    DescrambleScript(body, static_cast<std::size_t>(n));
    Check(std::memcmp(body, input + kScriptLabelTableSize, static_cast<std::size_t>(n)) == 0);
  }
  return 0;
}
