// Icon and cursor files, and the PNG pictures inside them. Whatever the
// bytes, the reader gives a picture within the limits, its hot spot inside
// it, or a reason; never a crash, a read past the bytes or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/archive/fuzz_check.h"
#include "platform/icon_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvik::fuzz::Check;
  orvik::IconPicture picture;
  std::string why;
  if (!orvik::ReadIconFile(data, size, &picture, &why)) {
    Check(!why.empty());
    return 0;
  }
  Check(picture.width >= 1 && picture.width <= orvik::kMaxIconSide);
  Check(picture.height >= 1 && picture.height <= orvik::kMaxIconSide);
  Check(picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height * 4);
  Check(picture.hotX >= 0 && picture.hotX < picture.width && picture.hotY >= 0 && picture.hotY < picture.height);
  Check(picture.cursor || (picture.hotX == 0 && picture.hotY == 0));
  return 0;
}
