#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace orvik {

std::string LastSystemErrorText() {
  int code = errno;
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (" + std::to_string(code) + ")";
}

}  // namespace orvik
