// The function table of the sound output library libORVIK.so.
//
// The engine opens the library at start-up and calls its one export,
// "ORVK_GetFunction", with a table of kSoundLibrarySlots pointers, which it
// fills. Only the slots named below are used; every other slot stays null.
// All functions use the C calling convention and return non-zero for success.
// Channels are numbered from 0; a channel outside the allocated range is
// refused with 0.
//
// A second export, "ORVK_GetStreamFunctions", fills a SoundStreamFunctions
// table: streams of samples made while they play (the movie sound), pulled
// by the mixer beside its channels. A library without it plays no streams.
#pragma once

#include <cstdint>

namespace orvik {

inline constexpr int kSoundLibrarySlots = 22;
inline constexpr const char* kSoundLibraryEntry = "ORVK_GetFunction";

enum SoundLibrarySlot : int {
  kSlotInit = 1,
  kSlotShutdown = 2,
  kSlotLoad = 3,
  kSlotUnload = 4,
  kSlotPlay = 6,
  kSlotPause = 7,
  kSlotHalt = 8,
  kSlotSetVolume = 14,
  kSlotIsPlaying = 17,
  kSlotGetLength = 19,
  kSlotIsActive = 20,
  kSlotSetEmphasis = 21,
};

// What Init returns when it is ready: on the output device, or (no device
// could be opened) on a silent stand-in that takes the mix at a device's
// pace, so that every other call behaves as with sound.
inline constexpr int kSoundInitReady = 1;
inline constexpr int kSoundInitSilent = 2;

extern "C" {
// window: unused on Linux (null); rate in Hz; bits per sample (16);
// output channels (2); mixing channels (9); device mode (0 software,
// 1 hardware, 2 automatic: all mean the same to the mixer here). Returns 0
// on failure, else kSoundInitReady or kSoundInitSilent.
typedef int (*SoundInitFn)(void* window, int rate, int bits, int outputChannels, int mixChannels, int mode);
typedef int (*SoundShutdownFn)(void);
// Either `path` (a real file path, used when fileArg is non-zero) or `image`,
// a RIFF WAVE image whose size is its RIFF chunk size + 8. The library copies
// what it needs; the caller may reuse the memory at once.
typedef int (*SoundLoadFn)(int channel, const char* path, const void* image, int fileArg);
typedef int (*SoundChannelFn)(int channel);
typedef int (*SoundPlayFn)(int channel, int loop, int startArg);
// Hundredths of a decibel: 0 full, -5000 or lower silent. Returns 0 when the
// channel holds no sound.
typedef int (*SoundSetVolumeFn)(int channel, int hundredthsDb);
typedef int (*SoundSetEmphasisFn)(int on);
typedef int (*SoundGetFunctionFn)(void** table);
}

inline constexpr const char* kSoundStreamEntry = "ORVK_GetStreamFunctions";
// Streams mixed beside the channels: one for each movie channel.
inline constexpr int kSoundStreamSlots = 5;

extern "C" {
// Called on the mixer's thread for every output buffer: writes `frames`
// frames of interleaved signed 16-bit samples at the output's format into
// `out`, which the mixer has zeroed, and which it then adds to the mix at
// full gain. It must not call back into the library.
typedef void (*SoundStreamFillFn)(void* user, std::int16_t* out, int frames);

// The calls are valid between Init and Shutdown; each returns 0 before Init,
// after Shutdown and for a slot outside 0..kSoundStreamSlots-1.
struct SoundStreamFunctions {
  // The output's rate in Hz and channel count (1 or 2); its samples are
  // always signed 16-bit.
  int (*format)(int* rate, int* channels);
  // Starts pulling `fill` with `user` in every buffer from the next one on;
  // whatever the slot pulled before is let go first, as by detach.
  int (*attach)(int slot, SoundStreamFillFn fill, void* user);
  // Stops pulling the slot. When it returns, no call of the slot's callback
  // is under way and none will come.
  int (*detach)(int slot);
};
typedef int (*SoundGetStreamFunctionsFn)(SoundStreamFunctions* table);
}

}  // namespace orvik
