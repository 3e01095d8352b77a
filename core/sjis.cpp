/*
 * Lowers ASCII capitals in Shift-JIS text and compares through that, stepping over two-byte
 * characters whole, since a trail byte may have a letter's code.
 */
#include "core/core.h"

namespace orvik {

std::string SjisLower(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsSjisLead(c)) {
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

bool SjisEqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SjisLower(a) == SjisLower(b);
}

}  // namespace orvik
