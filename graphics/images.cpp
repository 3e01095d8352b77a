// Image loading: the five-place search for a CG name and the bitmap decoder
// for 8-bit (palette, plain or run-length coded), 16-bit (palette index plus
// alpha), 24-bit and 32-bit images.
//
// The decoder checks everything before it writes a pixel, so a broken or
// oversized image leaves the target plane exactly as it was. Rows are read
// with the standard 4-byte padding for every bit count: for 24 bits that is
// the same as the engine's "(width mod 4)" rule, and for 8 and 16 bits it is
// what every bitmap writer produces. The palette is taken from just after the
// info header (whatever its version) and the pixels from the offset the file
// header names, so files of ordinary tools load too.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "graphics/internal.h"
#include "core/core.h"
#include "platform/files.h"
#include "state/state.h"

namespace orvik {

static_assert(static_cast<std::size_t>(kMaxImageBytes) == kMaxDecodedImageBytes);

namespace {

std::mutex g_sourcesMutex;
std::string g_root;              // game folder below which "CG\" and bare names resolve
PackArchive* g_archive = nullptr;

const char kLoadFailed[] = "ＣＧファイル読み込み失敗しました %s";
const char kUnsupported[] = "このBMP形式はサポートされていません";

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Largest image file that can fit `plane`: 32 bits per pixel, padded rows,
// the biggest header and a full palette.
std::size_t ImageCapacityFor(const Plane& p) {
  const std::size_t bytes = 14 + 124 + 1024 + 16 + static_cast<std::size_t>(p.Width + 4) * 4 * p.Height;
  return std::min<std::size_t>(bytes, kMaxImageBytes);
}

// Run-length coded 8-bit pixels (the usual way drawing tools store palette
// bitmaps) into `out`, w x h indices from the bottom row up; pixels the stream
// skips stay index 0. False when the stream ends before the picture does.
bool DecodeRle8(const std::uint8_t* p, std::size_t n, int w, int h, std::uint8_t* out) {
  std::int64_t x = 0, y = 0;
  std::size_t i = 0;
  auto put = [&](std::uint8_t v) {
    if (x < w && y < h) out[y * w + x] = v;
    ++x;
  };
  while (i + 2 <= n) {
    const std::uint8_t count = p[i], code = p[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) put(code);
    } else if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of picture
      return true;
    } else if (code == 2) {  // move right and up
      if (i + 2 > n) return false;
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // `code` literal indices, padded to an even count
      if (i + code > n) return false;
      for (int k = 0; k < code; ++k) put(p[i + k]);
      i += code + (code & 1);
    }
    if (y >= h) return true;
  }
  return y >= h;
}

}  // namespace

void SetImageSources(const char* root, PackArchive* archive) {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  g_root = root ? root : "";
  g_archive = archive;
}

int DecodeBitmapImage(const std::uint8_t* data, std::size_t size, const char* name, Plane* plane) {
  auto fail = [&] {
    ReportErrorF(kLoadFailed, name);
    return 0;
  };
  // The headers, as the image tool checks them too.
  BitmapFacts facts;
  const BitmapCheck check = CheckBitmap(data, size, &facts);
  if (check == BitmapCheck::kUnsupported) {
    ReportErrorF(kUnsupported);
    return 0;
  }
  if (check != BitmapCheck::kOk) return fail();
  const std::uint32_t pixelOffset = facts.pixelOffset;
  const std::uint32_t infoSize = facts.infoSize;
  const std::int32_t w = facts.width;
  const std::int32_t h = facts.height;
  const int bits = facts.bits;
  const bool rle8 = facts.rle8;
  // The image must fit the plane.
  if (static_cast<std::int64_t>(w) * h > static_cast<std::int64_t>(plane->Width) * plane->Height) return fail();
  if (!plane->ColorBits) return fail();
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(w) * (bits / 8);
  std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
  const std::uint8_t* pixels = data + pixelOffset;
  std::vector<std::uint8_t> expanded;
  if (rle8) {
    expanded.assign(static_cast<std::size_t>(w) * h, 0);
    if (!DecodeRle8(pixels, size - pixelOffset, w, h, expanded.data())) return fail();
    pixels = expanded.data();
    stride = static_cast<std::uint64_t>(w);
  }

  std::uint8_t palette[1024] = {};
  if (bits <= 16) {
    std::uint32_t entries = U32(data + 46);
    if (entries == 0 || entries > 256) entries = 256;
    const std::uint64_t paletteAt = 14 + static_cast<std::uint64_t>(infoSize);
    const std::uint64_t available = pixelOffset > paletteAt ? (pixelOffset - paletteAt) / 4 : 0;
    entries = static_cast<std::uint32_t>(std::min<std::uint64_t>(entries, available));
    std::memcpy(palette, data + paletteAt, entries * 4);
  }

  const bool writeMask = (bits == 16 || bits == 32) && plane->MaskBits && plane->MaskFlg != kMaskNone;
  ScopedSection lock(Locks().layer);
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* s = pixels + stride * row;
    std::uint8_t* d = plane->ColorBits + static_cast<std::size_t>(row) * w * 3;
    std::uint8_t* m = writeMask ? plane->MaskBits + static_cast<std::size_t>(row) * w : nullptr;
    switch (bits) {
      case 8:
        for (int x = 0; x < w; ++x) std::memcpy(d + 3 * x, palette + 4 * s[x], 3);
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          std::memcpy(d + 3 * x, palette + 4 * s[2 * x], 3);
          if (m) m[x] = s[2 * x + 1];
        }
        break;
      case 24: std::memcpy(d, s, static_cast<std::size_t>(w) * 3); break;
      case 32:
        for (int x = 0; x < w; ++x) {
          std::memcpy(d + 3 * x, s + 4 * x, 3);
          if (m) m[x] = s[4 * x + 3];
        }
        break;
    }
  }
  BitmapInfoHeader info{};
  std::memcpy(&info, data + 14, sizeof info);
  info.biSize = 40;
  info.biCompression = 0;
  const auto& s = GraphicsSettings();
  plane->ColorHeader = info;
  plane->ColorHeader.biBitCount = 24;
  plane->ColorHeader.biSizeImage = static_cast<std::uint32_t>(s.windowWidth * s.windowHeight * 3);
  plane->MaskHeader = info;
  plane->MaskHeader.biBitCount = 8;
  plane->MaskHeader.biSizeImage = static_cast<std::uint32_t>(s.windowWidth * s.windowHeight);
  if (plane->MaskFlg != kMaskNone) plane->MaskFlg = (bits == 16 || bits == 32) && writeMask ? kMaskOn : kMaskOff;
  return 1;
}

namespace {

Plane LoadImage(const char* name, Plane plane, bool* ok, bool reportMissing = true) {
  *ok = false;
  if (!name) name = "";
  ScopedSection lock(Locks().image);
  std::string root;
  PackArchive* archive;
  {
    std::lock_guard<std::mutex> g(g_sourcesMutex);
    root = g_root.empty() ? CurrentDirectory() : g_root;
    archive = g_archive;
  }
  const std::string n = name;
  std::vector<std::uint8_t> bytes;
  auto decoded = [&](Plane p) {
    *ok = DecodeBitmapImage(bytes.data(), bytes.size(), name, &p) != 0;
    return *ok ? p : plane;
  };
  auto resolve = [&](const std::string& rel, std::string* out) {
    return ResolveGamePath(root, rel, out) == PathStatus::kOk && FileExists(*out);
  };
  auto readLoose = [&](const std::string& path) {
    const std::int64_t size = FileSize(path);
    if (size < 0 || size > kMaxImageBytes + 2048 || !ReadWholeFile(path, &bytes, kMaxImageBytes + 2048)) bytes.clear();
  };
  std::string path;
  // A name that tries to leave the game folder is never looked up.
  if (n.empty() || ResolveGamePath(root, "CG\\" + n, &path) != PathStatus::kOk) {
    ReportErrorF(kLoadFailed, name);
    return plane;
  }
  // 1. "CG\N.bmp"
  if (resolve("CG\\" + n + ".bmp", &path)) {
    readLoose(path);
    return decoded(plane);
  }
  // 2. "CG\N.gr"
  if (resolve("CG\\" + n + ".gr", &path)) {
    bytes.resize(ImageCapacityFor(plane));
    const int got = DecodeImageFile(path, bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(got);
      return decoded(plane);
    }
  }
  // 3. and 4. the CG archive
  if (archive && IsPackOpen(*archive)) {
    const std::string bmp = n + ".bmp";
    const std::int64_t bmpSize = PackMemberSize(*archive, bmp.c_str());
    if (bmpSize >= 0) {
      if (bmpSize > kMaxImageBytes + 2048) {
        ReportErrorF(kLoadFailed, name);
        return plane;
      }
      bytes.resize(static_cast<std::size_t>(bmpSize));
      const int got = ReadPackFile(*archive, bmp.c_str(), bytes.data(), bytes.size(), nullptr);
      if (got < 0) bytes.clear();
      else bytes.resize(got);
      return decoded(plane);
    }
    const std::string gr = n + ".gr";
    const std::int64_t grSize = PackMemberSize(*archive, gr.c_str());
    if (grSize >= 0) {
      std::vector<std::uint8_t> packed(static_cast<std::size_t>(std::min<std::int64_t>(grSize, kMaxImageBytes)));
      const int got = ReadPackFile(*archive, gr.c_str(), packed.data(), packed.size(), nullptr);
      bytes.resize(ImageCapacityFor(plane));
      const int out = got < 0 ? -1 : DecodeImageMemory(bytes.data(), bytes.size(), packed.data(), got, name);
      if (out < 0) bytes.clear();
      else bytes.resize(out);
      return decoded(plane);
    }
  }
  // 5. "N.bmp" beside the game
  if (resolve(n + ".bmp", &path)) {
    readLoose(path);
    return decoded(plane);
  }
  if (reportMissing) ReportErrorF(kLoadFailed, name);
  return plane;
}

}  // namespace

Plane LoadCG(const char* name, Plane plane) {
  bool ok;
  return LoadImage(name, plane, &ok);
}

bool LoadCGIfPresent(const char* name, Plane* plane) {
  if (!plane) return false;
  bool ok = false;
  const Plane after = LoadImage(name, *plane, &ok, false);
  if (ok) *plane = after;
  return ok;
}

bool LoadCGInto(const char* name, Plane* plane) {
  if (!plane) return false;
  bool ok = false;
  const Plane after = LoadImage(name, *plane, &ok);
  if (ok) *plane = after;
  return ok;
}

int LoadPlaneImage(int n, const char* name) {
  Plane* p = PlaneByNumber(n);
  if (!p || !name) return 0;
  if (std::strcmp(name, "0") == 0) return ResetPlane(n);
  bool ok;
  const Plane after = LoadImage(name, *p, &ok);
  if (!ok) return 0;
  ScopedSection lock(Locks().layer);
  *p = after;
  if (char* slot = PlaneName(n)) {
    std::memset(slot, 0, kPlaneNameSize);
    std::strncpy(slot, name, kPlaneNameSize - 1);
  }
  return 1;
}

namespace {

// The recorded name of a 64- or 32-byte field, NUL-terminated.
std::string RecordedName(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

void ClearMaskOf(Plane& p) {
  if (p.MaskBits) ZeroUnlessZero(p.MaskBits, static_cast<std::size_t>(p.Width) * p.Height);
}

}  // namespace

void ReloadPlanesAfterRestore() {
  const PlaneTableSettings& s = GraphicsSettings();
  const int W = s.windowWidth, H = s.windowHeight;
  for (int n = 1; n < PlaneNumberCount(); ++n) {
    Plane* p = PlaneByNumber(n);
    if (!p || !p->ValidFlg) continue;
    const std::string name = RecordedName(PlaneName(n), kPlaneNameSize);
    {
      ScopedSection lock(Locks().layer);
      ClearMaskOf(*p);
    }
    if (!name.empty() && LoadPlaneImage(n, name.c_str())) continue;
    ScopedSection lock(Locks().layer);
    std::memset(PlaneName(n), 0, kPlaneNameSize);
    if (p->ColorBits) ZeroUnlessZero(p->ColorBits, static_cast<std::size_t>(p->Width) * p->Height * 3);
    // A plane made smaller than the window by a script keeps its size.
    if (static_cast<std::int64_t>(W) * H <= static_cast<std::int64_t>(p->Width) * p->Height) {
      p->ColorHeader.biWidth = p->MaskHeader.biWidth = W;
      p->ColorHeader.biHeight = p->MaskHeader.biHeight = H;
    }
  }
  {
    ScopedSection lock(Locks().layer);
    ClearMaskOf(GetSpecialPlane(SpecialPlane::kOverlay0));
    ClearMaskOf(GetSpecialPlane(SpecialPlane::kOverlay1));
  }
  for (int n = 0; n < kWndPlanes; ++n) {
    Plane* p = WndPlane(n);
    if (!p) continue;
    const std::string name = RecordedName(WndPlaneName(n), kWndPlaneNameSize);
    {
      ScopedSection lock(Locks().layer);
      ClearMaskOf(*p);
    }
    if (!name.empty()) LoadWndPlaneImage(n, name.c_str());
  }
}

int LoadWndPlaneImage(int n, const char* name) {
  Plane* p = WndPlane(n);
  if (!p || !name) return 0;
  bool ok;
  const Plane after = LoadImage(name, *p, &ok);
  if (!ok) return 0;
  ScopedSection lock(Locks().layer);
  *p = after;
  if (char* slot = WndPlaneName(n)) {
    std::memset(slot, 0, kWndPlaneNameSize);
    std::strncpy(slot, name, kWndPlaneNameSize - 1);
  }
  return 1;
}

}  // namespace orvik
