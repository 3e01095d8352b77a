// Fuzz target over image loading: the first byte picks the path, the rest is
// the file. Even: a bitmap file image decoded into a plane; odd: a ".gr"
// image (descrambled and LZSS-decoded first); every sixteenth input also goes
// through the whole LoadCG search as a loose file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "graphics/graphics.h"
#include "core/core.h"
#include "platform/files.h"

namespace {

std::string g_folder;

void Init() {
  orvik::SetErrorBoxHook([](std::string_view, std::string_view) {});
  orvik::PlaneTableSettings s;
  s.windowWidth = 64, s.windowHeight = 48, s.maxPlane = 4, s.maxFlipPlane = 0, s.largePlane = 1;
  s.lastWindowWidth = 256, s.lastWindowHeight = 256;
  orvik::InitGraphics(s);
  // The plane table lives for the whole run; free it before the leak check at exit.
  std::atexit([] { orvik::TeardownGraphics(); });
  char tmpl[] = "/tmp/orvik-fuzz-cg-XXXXXX";
  g_folder = mkdtemp(tmpl);
  orvik::MakeDirectory(g_folder + "/CG");
  orvik::SetImageSources(g_folder.c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (Init(), true);
  (void)ready;
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::vector<std::uint8_t> file(data + 1, data + size);
  orvik::Plane plane = *orvik::PlaneByNumber(3);  // the large plane
  if ((mode & 15) == 15) {
    const std::string ext = mode & 16 ? ".gr" : ".bmp";
    orvik::WriteWholeFile(g_folder + "/CG/f" + ext, file.data(), file.size());
    orvik::LoadCG("f", plane);
    orvik::RemoveFile(g_folder + "/CG/f" + ext);
  } else if (mode & 1) {
    std::vector<std::uint8_t> out(1 << 20);
    const int n = orvik::DecodeImageMemory(out.data(), out.size(), file.data(), file.size(), "f");
    if (n >= 0) orvik::DecodeBitmapImage(out.data(), n, "f", &plane);
  } else {
    orvik::DecodeBitmapImage(file.data(), file.size(), "f", &plane);
  }
  return 0;
}
