#include "platform/dynlib.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace orvik {

DynamicLibrary OpenDynamicLibrary(const std::string& path, std::string* why) {
  // RTLD_LOCAL keeps the library's symbols to itself; RTLD_NOW finds a
  // missing dependency here rather than at the first call. RTLD_NODELETE
  // keeps it mapped after its close: the libraries it pulled in (the sound
  // library's mixer) leave callbacks and allocations with SDL, which stays,
  // and must not vanish under them.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle && why) {
    const char* text = dlerror();
    *why = text ? text : "";
  }
  return handle;
}

void* FindLibrarySymbol(DynamicLibrary library, const char* name) {
  if (!library) return nullptr;
  dlerror();
  return dlsym(library, name);
}

void CloseDynamicLibrary(DynamicLibrary library) {
  if (library) dlclose(library);
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace orvik
