#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/png_decode.h"

// libpng reports errors by longjmp back to the setjmp of the call that
// started the work. Nothing with a destructor may be alive in a frame such a
// jump leaves, so every libpng call that can fail runs inside a small
// function of plain pointers and numbers (the *Step functions below), and the
// buffers are made by their callers, which never call setjmp themselves.

namespace orvik {
namespace {

constexpr std::size_t kPngSignatureBytes = 8;
constexpr int kBitsPerSample = 8;
// A PNG file read by ReadPng: far above any snapshot or reference picture.
constexpr std::uint64_t kMaxPngFileBytes = 256u << 20;
constexpr int kMaxPngSide = 16384;

// What libpng's callbacks see: the bytes being decoded, the error and the
// last warning before it (which often says what the error is about). Plain
// data only, since it lives across the jumps.
struct PngSession {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
  char message[160];
  char warning[160];
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  std::snprintf(session->message, sizeof session->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

// A warning alone is about an ancillary chunk libpng has already skipped,
// and the picture is sound; it is kept to explain an error that follows.
void OnPngWarning(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  std::snprintf(session->warning, sizeof session->warning, "%s", message ? message : "");
}

void ReadFromMemory(png_structp png, png_bytep out, std::size_t length) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  if (length > session->size - session->at) png_error(png, "the file ends early");
  std::memcpy(out, session->data + session->at, length);
  session->at += length;
}

// Reads the header and sets the conversions up; the picture's size and the
// bytes of one converted row come back.
bool ReadHeaderStep(png_structp png, png_infop info, PngPixels layout, int maxSide, png_uint_32* width,
                    png_uint_32* height, std::size_t* rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
  png_read_info(png, info);
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, width, height, &depth, &colour, nullptr, nullptr, nullptr);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < kBitsPerSample) png_set_expand_gray_1_2_4_to_8(png);
  if (layout == PngPixels::kBgra && png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth > kBitsPerSample) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (layout == PngPixels::kBgr)
    png_set_strip_alpha(png);
  else
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // only pictures without alpha get it
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool ReadRowsStep(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // The chunks after the picture are read too, so that a file cut short
  // anywhere is refused rather than taken for whole.
  png_read_end(png, info);
  return true;
}

bool WriteStep(png_structp png, png_infop info, std::FILE* file, const BgrImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               kBitsPerSample, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * stride));
  png_write_end(png, info);
  return true;
}

}  // namespace

bool HasPngSignature(const std::uint8_t* data, std::size_t size) {
  return size >= kPngSignatureBytes && png_sig_cmp(data, 0, kPngSignatureBytes) == 0;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, PngPixels layout, int maxSide, DecodedPng* out,
               std::string* why) {
  if (!HasPngSignature(data, size)) {
    *why = "not a PNG picture";
    return false;
  }
  PngSession session{data, size, 0, {}, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *why = "out of memory for the PNG decoder";
    return false;
  }
  png_set_read_fn(png, &session, ReadFromMemory);
  png_uint_32 width = 0, height = 0;
  std::size_t rowBytes = 0;
  const std::size_t channels = layout == PngPixels::kBgra ? 4 : 3;
  bool ok = ReadHeaderStep(png, info, layout, maxSide, &width, &height, &rowBytes);
  if (ok && static_cast<std::uint64_t>(width) * height > kMaxPngPixels) {
    std::snprintf(session.message, sizeof session.message, "%u x %u pixels are more than a picture may have",
                  width, height);
    ok = false;
  }
  if (ok && rowBytes != width * channels) {
    std::snprintf(session.message, sizeof session.message, "unexpected row size after conversion");
    ok = false;
  }
  if (ok) {
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->pixels.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out->pixels.data() + y * rowBytes;
    ok = ReadRowsStep(png, info, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    *why = std::string("broken PNG picture: ") + session.message;
    if (session.warning[0] != '\0') *why += std::string(" (") + session.warning + ")";
  }
  return ok;
}

bool WritePng(const std::string& path, const BgrImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3)
    return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  PngSession session{nullptr, 0, 0, {}, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info && WriteStep(png, info, file, image);
  png_destroy_write_struct(&png, &info);
  // A full disk may only show when the buffered rest is written.
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool ReadPng(const std::string& path, BgrImage* image, std::string* why) {
  std::string reason;
  std::vector<std::uint8_t> file;
  DecodedPng decoded;
  bool ok = ReadWholeFile(path, &file, kMaxPngFileBytes);
  if (!ok) reason = "the file cannot be read";
  ok = ok && DecodePng(file.data(), file.size(), PngPixels::kBgr, kMaxPngSide, &decoded, &reason);
  if (!ok) {
    if (why) *why = reason;
    return false;
  }
  image->width = decoded.width;
  image->height = decoded.height;
  image->pixels = std::move(decoded.pixels);
  return true;
}

}  // namespace orvik
