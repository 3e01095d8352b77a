/*
 * Binds the movie libraries at run time with dlopen and dlsym instead of at link time.
 * MovieLibraryReady runs Open once; Open loads the five libraries, looks up each listed function
 * into a local table and publishes that table only when it is complete. Av then hands the table
 * out. The outcome, good or bad, is final for the process: later calls only report g_ready and
 * g_why.
 */
#include "platform/movie_library.h"

#include <dlfcn.h>

#include <mutex>

namespace orvik::movie_detail {
namespace {

// Two steps, because # does not expand its argument: with one step the file name would end in the
// word LIBAVUTIL_VERSION_MAJOR instead of its number.
#define ORVIK_STRINGIFY_(x) #x
#define ORVIK_STRINGIFY(x) ORVIK_STRINGIFY_(x)

// The same major versions as the headers this was built with.
constexpr const char* kAvutil = "libavutil.so." ORVIK_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." ORVIK_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." ORVIK_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwresample = "libswresample.so." ORVIK_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
constexpr const char* kSwscale = "libswscale.so." ORVIK_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

MovieLibrary g_library;
bool g_ready = false;
std::string g_why;

void Open() {
  // Handles are kept for the life of the process: the functions stay bound.
  void* const avutil = dlopen(kAvutil, RTLD_NOW | RTLD_LOCAL);
  void* const avcodec = dlopen(kAvcodec, RTLD_NOW | RTLD_LOCAL);
  void* const avformat = dlopen(kAvformat, RTLD_NOW | RTLD_LOCAL);
  void* const swresample = dlopen(kSwresample, RTLD_NOW | RTLD_LOCAL);
  void* const swscale = dlopen(kSwscale, RTLD_NOW | RTLD_LOCAL);
  const struct {
    void* handle;
    const char* name;
  } libraries[] = {{avutil, kAvutil}, {avcodec, kAvcodec}, {avformat, kAvformat}, {swresample, kSwresample},
                   {swscale, kSwscale}};
  for (const auto& l : libraries) {
    if (!l.handle) {
      g_why = std::string("the movie library ") + l.name + " cannot be loaded";
      return;
    }
  }
  MovieLibrary found;
  bool complete = true;
// The library argument is both the handle variable above and the text in the message. Only the
// first missing function is reported, since complete is already false for later ones.
#define ORVIK_MOVIE_FIND(library, name)                                                   \
  found.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                \
  if (!found.name && complete) {                                                          \
    complete = false;                                                                     \
    g_why = "the movie library lib" #library " has no function " #name;                  \
  }
  ORVIK_MOVIE_FUNCTIONS(ORVIK_MOVIE_FIND)
#undef ORVIK_MOVIE_FIND
  if (!complete) return;
  g_library = found;
  g_ready = true;
}

}  // namespace

bool MovieLibraryReady(std::string* why) {
  // Threads that arrive while Open runs wait for it here, so g_ready and g_why can be read
  // afterwards without a lock.
  static std::once_flag once;
  std::call_once(once, Open);
  if (!g_ready && why) *why = g_why;
  return g_ready;
}

const MovieLibrary& Av() { return g_library; }

}  // namespace orvik::movie_detail
