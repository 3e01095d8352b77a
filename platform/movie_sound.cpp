// Movie sound in the sound library's mixer: each movie slot is one of the
// library's streams, whose callback has the decoder write its sound into the
// block the mixer then adds to the output.
#include <atomic>
#include <cstdint>

#include "platform/movie.h"
#include "platform/soundlib/soundlib.h"

namespace orvik {
namespace {

static_assert(kMovieSoundSlots <= kSoundStreamSlots, "every movie slot needs a stream of the sound library");

// Read without the sound semaphore by MovieSoundFormat; the table itself
// belongs to the sound layer.
std::atomic<const SoundStreamFunctions*> g_output{nullptr};
MovieDecoder* g_slots[kMovieSoundSlots] = {};

void FillFromDecoder(void* user, std::int16_t* out, int frames) {
  static_cast<MovieDecoder*>(user)->MixSound(out, frames);
}

bool FormatOf(const SoundStreamFunctions* output, int* rate, int* channels) {
  int r = 0, c = 0;
  if (!output || !output->format || !output->format(&r, &c)) return false;
  if (r <= 0 || c < 1 || c > 2) return false;
  if (rate) *rate = r;
  if (channels) *channels = c;
  return true;
}

}  // namespace

void SetMovieSoundOutput(const SoundStreamFunctions* functions) {
  for (int slot = 0; slot < kMovieSoundSlots; ++slot) DetachMovieSound(slot);
  g_output.store(functions);
}

bool MovieSoundFormat(int* rate, int* channels) { return FormatOf(g_output.load(), rate, channels); }

bool AttachMovieSound(int slot, MovieDecoder* decoder) {
  if (slot < 0 || slot >= kMovieSoundSlots || !decoder) return false;
  DetachMovieSound(slot);
  const SoundStreamFunctions* output = g_output.load();
  if (!FormatOf(output, nullptr, nullptr) || !output->attach) return false;
  if (!output->attach(slot, &FillFromDecoder, decoder)) return false;
  g_slots[slot] = decoder;
  decoder->UseSoundClock(true);
  return true;
}

void DetachMovieSound(int slot) {
  if (slot < 0 || slot >= kMovieSoundSlots || !g_slots[slot]) return;
  MovieDecoder* decoder = g_slots[slot];
  g_slots[slot] = nullptr;
  const SoundStreamFunctions* output = g_output.load();
  if (output && output->detach) output->detach(slot);
  decoder->UseSoundClock(false);
}

}  // namespace orvik
