// Movie sound in the mixer the sound library opened. SDL_mixer has one music
// hook, but every mixing channel can carry effects: each movie slot plays a
// looping block of silence on a channel of its own above the library's, and
// an effect on that channel replaces the silence with the decoder's sound
// before the mixer adds the channel to the output.
#include <SDL.h>
#include <SDL_mixer.h>

#include <vector>

#include "platform/movie.h"

namespace orvik {
namespace {

// The sound library uses at most 32 channels; the movie slots come after.
constexpr int kFirstMovieChannel = 32;
// The silent block is long, so that the mixer rarely splits a pass at its
// loop point.
constexpr int kSilenceSeconds = 1;

struct Slot {
  MovieDecoder* decoder = nullptr;
};
Slot g_slots[kMovieSoundSlots];
std::vector<std::uint8_t> g_silence;
Mix_Chunk* g_silenceChunk = nullptr;
int g_channels = 0;  // of the mixer the silence was made for

void MovieEffect(int channel, void* stream, int len, void* user) {
  (void)channel;
  auto* decoder = static_cast<MovieDecoder*>(user);
  const int frameBytes = static_cast<int>(sizeof(std::int16_t)) * g_channels;
  if (frameBytes <= 0) return;
  decoder->MixSound(static_cast<std::int16_t*>(stream), len / frameBytes);
}

bool MixerOpen(int* rate, int* channels) {
  int frequency = 0, count = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&frequency, &format, &count) == 0) return false;
  if (format != AUDIO_S16SYS || frequency <= 0 || count < 1 || count > 2) return false;
  if (rate) *rate = frequency;
  if (channels) *channels = count;
  return true;
}

}  // namespace

bool MovieSoundFormat(int* rate, int* channels) { return MixerOpen(rate, channels); }

bool AttachMovieSound(int slot, MovieDecoder* decoder) {
  if (slot < 0 || slot >= kMovieSoundSlots || !decoder) return false;
  DetachMovieSound(slot);
  int rate = 0, channels = 0;
  if (!MixerOpen(&rate, &channels)) return false;
  const int needed = kFirstMovieChannel + kMovieSoundSlots;
  if (Mix_AllocateChannels(-1) < needed) Mix_AllocateChannels(needed);
  if (!g_silenceChunk || g_channels != channels) {
    if (g_silenceChunk) Mix_FreeChunk(g_silenceChunk);
    g_silence.assign(static_cast<std::size_t>(rate) * kSilenceSeconds * channels * sizeof(std::int16_t), 0);
    g_silenceChunk = Mix_QuickLoad_RAW(g_silence.data(), static_cast<Uint32>(g_silence.size()));
    g_channels = channels;
    if (!g_silenceChunk) return false;
  }
  const int channel = kFirstMovieChannel + slot;
  Mix_HaltChannel(channel);
  Mix_Volume(channel, MIX_MAX_VOLUME);
  if (!Mix_RegisterEffect(channel, MovieEffect, nullptr, decoder)) return false;
  if (Mix_PlayChannel(channel, g_silenceChunk, -1) < 0) {
    Mix_UnregisterEffect(channel, MovieEffect);
    return false;
  }
  g_slots[slot].decoder = decoder;
  decoder->UseSoundClock(true);
  return true;
}

void DetachMovieSound(int slot) {
  if (slot < 0 || slot >= kMovieSoundSlots || !g_slots[slot].decoder) return;
  MovieDecoder* decoder = g_slots[slot].decoder;
  g_slots[slot].decoder = nullptr;
  if (MixerOpen(nullptr, nullptr)) {
    // Both take the mixer's lock, so no effect call is under way once they
    // return.
    const int channel = kFirstMovieChannel + slot;
    Mix_UnregisterEffect(channel, MovieEffect);
    Mix_HaltChannel(channel);
  }
  decoder->UseSoundClock(false);
}

}  // namespace orvik
