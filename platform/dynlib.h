// Shared libraries loaded at run time (the sound output library), and the
// folder the engine binary lives in, where such libraries are looked for first.
#pragma once

#include <string>

namespace orvik {

// An opened shared library; null when it could not be opened.
using DynamicLibrary = void*;

// Opens the library at `path` (a real Linux path). Null on failure; `why`
// (optional) receives the loader's own explanation.
DynamicLibrary OpenDynamicLibrary(const std::string& path, std::string* why = nullptr);
// Address of an exported symbol, or null when the library does not export it.
void* FindLibrarySymbol(DynamicLibrary library, const char* name);
// Closes a library opened above (it stays mapped until the process ends);
// null is ignored.
void CloseDynamicLibrary(DynamicLibrary library);

// Folder of the running executable (from /proc/self/exe), without a trailing
// separator; empty when it cannot be found.
std::string ExecutableFolder();

}  // namespace orvik
