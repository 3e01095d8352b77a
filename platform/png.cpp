#include "platform/png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace orvik {

bool WritePng(const std::string& path, const BgrImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3)
    return false;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.pixels.data()), image.width,
                                                      image.height, 24, image.width * 3, SDL_PIXELFORMAT_BGR24);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

bool ReadPng(const std::string& path, BgrImage* image) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return false;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_BGR24, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  image->width = s->w;
  image->height = s->h;
  image->pixels.resize(static_cast<std::size_t>(s->w) * s->h * 3);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y)
    std::memcpy(image->pixels.data() + static_cast<std::size_t>(y) * s->w * 3,
                static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch,
                static_cast<std::size_t>(s->w) * 3);
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return true;
}

}  // namespace orvik
