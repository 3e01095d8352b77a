// The function table of the sound output library libORVIK.so.
//
// The engine opens the library at start-up and calls its one export,
// "ORVK_GetFunction", with a table of kSoundLibrarySlots pointers, which it
// fills. Only the slots named below are used; every other slot stays null.
// All functions use the C calling convention and return non-zero for success.
// Channels are numbered from 0; a channel outside the allocated range is
// refused with 0.
#pragma once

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

}  // namespace orvik
