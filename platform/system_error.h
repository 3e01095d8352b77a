// The operating system's description of the calling thread's last error.
#pragma once

#include <string>

namespace orvik {

// UTF-8 text for the last error code of the calling thread (errno).
std::string LastSystemErrorText();

}  // namespace orvik
