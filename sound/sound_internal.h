// Private to sound/: the library table, the WAVE checks, the lip-sync
// simulation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound.h"

namespace orvik {

// ---- The library (library.cpp); all calls under Locks().sound ----
// Loads the library, looks up its table and initialises it. Reports each
// failure with the engine's message and returns false.
bool OpenSoundLibrary(const std::string& pathOverride, int deviceMode);
// Shuts the library down and frees it (nothing when it is not open).
void CloseSoundLibrary();
bool SoundLibraryOpen();
int LibLoad(int channel, const char* path, const void* image, int fileArg);
int LibUnload(int channel);
int LibPlay(int channel, int loop, int startArg);
int LibPause(int channel);
int LibHalt(int channel);
int LibSetVolume(int channel, int hundredthsDb);
int LibIsPlaying(int channel);
int LibGetLength(int channel);
int LibIsActive(int channel);

// ---- WAVE images (wave.cpp) ----
// Checks a RIFF WAVE image: every chunk lies inside `size`, a "fmt " chunk of
// at least 16 bytes with 1..8 channels and a rate, and a "data" chunk. On
// success `*imageBytes` is the RIFF size + 8, the length the library reads
// (bytes after the RIFF chunk are not part of the image).
bool CheckWaveImage(std::uint8_t* data, std::size_t size, std::size_t* imageBytes);

// ---- Lip-sync simulation (lipsync.cpp) ----
// Number of reveal steps with fade, counted as the message reveal counts them.
int CountLipSyncSteps(const std::vector<LipSyncChar>& chars);
// The mouth frame index after each reveal step of `chars` (one entry per
// step until the last character reaches level 255), for `frames` frames.
std::vector<int> SimulateMouthFrames(const std::vector<LipSyncChar>& chars, int frames);
// The plain reading of a message used when no layout is installed.
std::vector<LipSyncChar> PlainLipSyncLayout(const char* text);

}  // namespace orvik
