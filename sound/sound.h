// Sound: music, effects, voices and system sounds over the sound output
// library (libORVIK.so), volume fades, and the lip-sync of character layers.
//
// Channels are the library's: 0 and 1 music, 2 to 5 effects, 6 voice, 7
// system sounds, 8 the silent keep-alive "loop". Channels 0 to 6 are also the
// script's channels, whose name, state and stream argument travel in the saved
// state (LiveState().channelNames, channelStates, channelStreamArgs). Volumes
// are 0..100 and come from the user settings (LiveGlobal().settings).
//
// Every library call is made under Locks().sound. Sound data is searched as
// the loose file "Wave\<name>.wav", the archive member "<name>.wav", then
// "Wave\<name>.ogg" and "<name>.ogg"; Ogg Vorbis is decoded into a WAVE image
// sized to the sound. A sound that is missing or cannot be decoded is reported
// with its name and the channel stays silent; the game goes on.
//
// Until InitSound has succeeded (and after ShutdownSound) every operation
// returns at once and plays nothing, so headless runs need no library.
//
// Who calls what: start-up calls InitSound after the global save data is
// loaded and ShutdownSound at exit; the interpreter's name-line hook is
// PlayNameVoice; the engine reset runs StopAllLipSync and
// StopScriptSoundChannels, engine start-up ClearLipSyncTable; a restored game
// RestartSoundAfterLoad; the text line StartLipSync / StopLipSync /
// StopLineVoice / ReplayVoice; the configuration window SetSoundOutput,
// SetChannelVolume and ApplySoundVolumes; the input subsystem installs the
// skip key probe, the text subsystem the lip-sync layout, the script engine
// the stop probe; the compositor reads LipSyncMouth.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/graphics.h"  // MouthFrame
#include "state/script.h"
#include "state/sound.h"          // kScriptSoundChannels        // kLipSyncSlots, kLipSyncValues

namespace orvik {

inline constexpr int kSoundChannels = 9;        // library channels 0..8
inline constexpr int kVoiceChannel = 6;
inline constexpr int kSystemSoundChannel = 7;
inline constexpr int kKeepAliveChannel = 8;
inline constexpr int kSoundNameSize = 64;       // script channel names: 63 characters
// The largest sound accepted: a WAVE or Ogg file, loose or in the archive,
// and the WAVE image an Ogg file decodes to (25 minutes of CD-quality stereo).
// Anything larger is refused as unreadable before memory is taken for it.
inline constexpr std::size_t kMaxSoundBytes = 256u << 20;

// PlaySound modes.
enum SoundMode : int {
  kSoundPlayOnce = 1,
  kSoundLoop = 2,
  kSoundPause = 3,
  kSoundStop = 4,
  kSoundFadeOut = 5,
  kSoundFadeInOnce = 6,
  kSoundFadeInLoop = 7,
  kSoundLoadOnly = 8,  // sound is off: loaded and given its volume, not played
};

// ---- Start-up and shutdown ---------------------------------------------------------

// At start-up, after the global save data is loaded: opens the wave archive
// "<folder><packClass>.idx/.pak" (no archive when packClass is null or empty),
// loads the sound library, initialises it (44100 Hz, 16 bits, 2 channels, 9
// mixing channels) and starts the fade thread, which begins by playing
// "loop" on channel 8 (so the loop may start a moment after the return).
// Returns 1, or 0 after reporting the failure; start-up then stops.
int InitSound(const char* folder, const char* packClass);
// Opens that wave archive ahead on any thread, for InitSound to take
// (PrefetchPack).
void PrefetchSoundArchive(const char* folder, const char* packClass);
// At exit: ends the fade thread and lip-sync threads, shuts the library down
// and frees it. Safe to call when InitSound failed or never ran.
void ShutdownSound();
// The library file InitSound opens. Empty (the default) means "libORVIK.so"
// beside the executable, then in the install folder. For tests and tools.
void SetSoundLibraryPath(const std::string& path);

// ---- Channels ------------------------------------------------------------------

// The one entry for all sound (modes above; volume 0..100). A request for the
// looping sound a channel already plays (modes 2 and 7) only sets its volume.
// Returns 1 when the request was carried out, 0 when it was dropped (sound not
// ready, channel out of range, data missing or broken: reported).
int PlaySound(const char* name, int mode, int channel, int streamArg, int startArg, int volume);
// Sets a channel's volume (0..100). Returns the library's answer: 0 when the
// channel holds no sound.
int SetChannelVolume(int channel, int volume);
// Length of the sound loaded on the channel in milliseconds (0 when none).
int VoiceLength(int channel);
// Non-zero while the channel is audible.
int ChannelPlaying(int channel);
// op 1: rising fade, 2: falling fade (unloads the channel at its end), 3:
// cancel. A fade takes 20 steps of |to - from| / 20 (at least 1) volume units,
// one every duration / 20 ms, run by the fade thread.
void StartFade(int op, int channel, int from, int to, int durationMs);

// Volume setting of the channel's group: music (0, 1), effects (2..5, 7),
// voice (6); 0 for the keep-alive channel.
int ChannelGroupVolume(int channel);
// Whether sound output is on in the user settings.
bool SoundOutputOn();

// ---- Script, configuration and saved games ---------------------------------------------

// The "PlayWave" command: script mode 0..6 on script channel 0..6. Records the
// request in the saved state; plays it (with the group volume) only while sound
// is on. Skipping turns fades into immediate stops and starts, and super-skip
// drops one-shot effects. A channel outside 0..6 or a mode outside 0..6 is
// reported and ignored.
void PlayWave(const char* name, int scriptMode, int channel, int streamArg, int startArg);
// The configuration window switches sound output off (stops channels 0..5) or
// on (restarts every looping script channel), then sets all group volumes.
void SetSoundOutput(bool on);
// Sets channels 0..6 to their group volumes from the user settings.
void ApplySoundVolumes();
// Engine reset: stops script channels 0..6 (when sound is on) and forgets
// their names.
void StopScriptSoundChannels();
// After a saved game is restored: stops channels 2..6 and, when sound is on,
// restarts the looping channels 0..5 recorded in the restored state.
void RestartSoundAfterLoad();

// ---- Voices of the message lines --------------------------------------------------

// The voice of a name line (the interpreter's hook): unless skipping, plays
// `voice` on channel 6 (loaded silently when sound is off) and returns its
// length in ms (0 when it could not be loaded); -1 when skipping.
std::int32_t PlayNameVoice(int thread, const char* voice, const std::int32_t* lipTargets, int targetCount);
// The text line has ended: stops the voice channel.
void StopLineVoice();
// The voice replay button: plays `voice` again on channel 6 when sound is on.
void ReplayVoice(const char* voice);

// ---- Outside state the sound subsystem asks for ------------------------------------------

// Whether the skip key (left or right Ctrl) is held. Unset: the input
// state's skip key; tests install their own.
using SkipKeyProbe = bool (*)();
void SetSkipKeyProbe(SkipKeyProbe probe);
bool SkipKeyHeldForSound();
// Whether the calling thread has been told to stop; ends PlaySound's short
// waits. Unset: never.
using StopRequestProbe = bool (*)();
void SetSoundStopProbe(StopRequestProbe probe);

// ---- Lip-sync ------------------------------------------------------------------------

// The mouth of a character layer while its voice plays. Command 10 stores ten
// values per slot; this subsystem uses the 5th (frame width), 7th (number of
// frames), 8th and 9th (base source x and y). The layer compositor reads the
// slot with LipSyncMouth and, while `active`, draws the mouth frame
//   source plane values[0], rectangle (sourceX, sourceY, values[4], values[5])
// onto the character layer at (values[1], values[2]) relative to the layer's
// destination point, with opacity values[3] (0..255; other values: 255).
// values[9] is kept for the scenario and not used. While the slot is not
// active the character picture shows its own (closed) mouth.
using LipSyncMouthView = MouthFrame;
// Command 10: stores the ten values of slot 0..29 unchanged in the saved
// state (LiveState().interpreterB). Other slots are reported and ignored.
void SetLipSyncSprite(int slot, const std::int32_t values[kLipSyncValues]);
// The text line starts the mouth of layer `slot` for its message text and
// voice length; a running animation of the slot is stopped first.
void StartLipSync(int slot, const char* text, std::int32_t voiceLengthMs);
// Stops one slot (waits up to 5000 ms for its thread) and clears its active flag.
void StopLipSync(int slot);
void StopAllLipSync();
// Engine reset: stops every slot and clears the whole table (the ten values
// of every slot included).
void ClearLipSyncTable();
// What the compositor draws for layer `slot`; false for a slot outside 0..29.
// Call under the system semaphore. Lip-sync hands it to graphics as the mouth
// source (SetMouthSource) when a slot is first set or started.
bool LipSyncMouth(int slot, LipSyncMouthView* out);

// One laid-out character as the reveal sees it: its Shift-JIS code (two-byte
// characters as lead * 256 + trail) and its starting reveal level.
struct LipSyncChar {
  std::uint16_t code;
  std::int32_t level;
};
// Lays out a message with the fade constants. The text subsystem installs its
// layout; unset, a plain reading of the text is used (control sequences
// dropped, pauses after punctuation from the "CharState" settings).
using LipSyncLayoutFn = int (*)(const char* text, LipSyncChar* out, int capacity);
void SetLipSyncLayout(LipSyncLayoutFn layout);

}  // namespace orvik
