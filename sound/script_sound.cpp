// The script's view of sound: the PlayWave command and its saved channel
// records, sound output switched off and on, saved games, and the voices of
// the message lines.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/core.h"
#include "input/input.h"
#include "state/state.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

namespace orvik {
namespace {

// The script channel records live in the state image; script threads, the
// configuration window and a restore may change them at once.
std::mutex g_scriptChannels;
std::atomic<SkipKeyProbe> g_skipProbe{nullptr};

bool Skipping() {
  return SkipKeyHeldForSound() || GetLiveFlag(LiveFlag::kSkip) == 1 || GetLiveFlag(LiveFlag::kSuperSkip) != 0;
}

std::string StoredName(int channel) {
  const char* field = LiveState().channelNames[channel];
  return std::string(field, strnlen(field, kSoundNameSize));
}

void StoreName(int channel, const char* name) {
  char* field = LiveState().channelNames[channel];
  std::memset(field, 0, kSoundNameSize);
  std::strncpy(field, name, kSoundNameSize - 1);
}

// Restarts (or stops) the looping script channels first..last as recorded.
void RestartLoops(int first, int last) {
  StateImage& s = LiveState();
  for (int ch = first; ch <= last; ++ch) {
    std::string name = StoredName(ch);
    if ((s.channelStates[ch] == 2 || s.channelStates[ch] == 7) && !name.empty())
      PlaySound(name.c_str(), kSoundLoop, ch, s.channelStreamArgs[ch], 0, ChannelGroupVolume(ch));
    else
      PlaySound(name.c_str(), kSoundStop, ch, 0, 0, ChannelGroupVolume(ch));
  }
}

}  // namespace

void SetSkipKeyProbe(SkipKeyProbe probe) { g_skipProbe.store(probe); }

bool SkipKeyHeldForSound() {
  SkipKeyProbe probe = g_skipProbe.load();
  return probe ? probe() : SkipKeyHeld() != 0;
}

void PlayWave(const char* name, int scriptMode, int channel, int streamArg, int startArg) {
  if (channel < 0 || channel >= kScriptSoundChannels) {
    ReportErrorF("PlayWaveのチャンネル数が不正です");
    return;
  }
  if (scriptMode < 0 || scriptMode > 6) {
    ReportErrorF("PlayWaveのモード指定が不正です");
    return;
  }
  if (!name) name = "";
  static constexpr int kMode[7] = {1, 2, 3, 4, 5, 6, 7};
  static constexpr int kSkipMode[7] = {1, 2, 3, 4, 4, 1, 2};
  int mode = Skipping() ? kSkipMode[scriptMode] : kMode[scriptMode];

  std::lock_guard lock(g_scriptChannels);
  StateImage& s = LiveState();
  // Asking again for what a channel already does (looping, paused or stopped
  // with this name) changes nothing; a sound played once always starts again,
  // so a scene may play the same effect twice in a row.
  const bool steady = mode == kSoundLoop || mode == kSoundPause || mode == kSoundStop;
  bool same = steady && s.channelStates[channel] == mode && SjisEqualNoCase(StoredName(channel), name);
  StoreName(channel, name);
  s.channelStreamArgs[channel] = streamArg;
  if (same) return;
  if (SoundOutputOn()) {
    bool once = mode == kSoundPlayOnce || mode == kSoundFadeInOnce;
    bool effect = channel >= 2 && channel <= 5;
    if (!(GetLiveFlag(LiveFlag::kSuperSkip) != 0 && once && effect))
      PlaySound(name, mode, channel, streamArg, startArg, ChannelGroupVolume(channel));
  }
  static constexpr int kNormal[8] = {0, 1, 2, 3, 4, 4, 1, 2};
  s.channelStates[channel] = static_cast<std::uint8_t>(kNormal[mode]);
}

void ApplySoundVolumes() {
  SetChannelVolume(0, ChannelGroupVolume(0));
  SetChannelVolume(1, ChannelGroupVolume(1));
  SetChannelVolume(kVoiceChannel, ChannelGroupVolume(kVoiceChannel));
  for (int ch = 2; ch <= 5; ++ch) SetChannelVolume(ch, ChannelGroupVolume(ch));
}

void SetSoundOutput(bool on) {
  {
    std::lock_guard lock(g_scriptChannels);
    UserSettings& settings = LiveGlobal().settings;
    if (!on) {
      settings.soundOn = 0;
      for (int ch = 0; ch <= 5; ++ch) PlaySound(StoredName(ch).c_str(), kSoundStop, ch, 0, 0, ChannelGroupVolume(ch));
    } else if (settings.soundOn == 0) {
      settings.soundOn = 1;
      // Restarted with the stream argument each was recorded with, so music
      // from the wave archive comes back as well as loose stream files.
      StateImage& s = LiveState();
      for (int ch = 0; ch <= 5; ++ch) {
        std::string name = StoredName(ch);
        if (s.channelStates[ch] == 2 && !name.empty())
          PlaySound(name.c_str(), kSoundLoop, ch, s.channelStreamArgs[ch], 0, ChannelGroupVolume(ch));
      }
    }
  }
  ApplySoundVolumes();
}

void StopScriptSoundChannels() {
  std::lock_guard lock(g_scriptChannels);
  StateImage& s = LiveState();
  bool on = SoundOutputOn();
  for (int ch = 0; ch < kScriptSoundChannels; ++ch) {
    if (on) PlaySound("0", kSoundStop, ch, 0, 0, ChannelGroupVolume(ch));
    // Forgotten even while sound is off, so that switching it on later does
    // not bring back music from before the reset.
    std::memset(s.channelNames[ch], 0, kSoundNameSize);
    s.channelStates[ch] = kSoundStop;
    s.channelStreamArgs[ch] = 0;
  }
}

void RestartSoundAfterLoad() {
  std::lock_guard lock(g_scriptChannels);
  for (int ch = 2; ch <= kVoiceChannel; ++ch) PlaySound("0", kSoundStop, ch, 0, 0, ChannelGroupVolume(ch));
  if (!SoundOutputOn()) return;
  RestartLoops(0, 1);
  RestartLoops(2, 5);
}

std::int32_t PlayNameVoice(int thread, const char* voice, const std::int32_t* lipTargets, int targetCount) {
  (void)thread;
  (void)lipTargets;  // the interpreter keeps the targets for the text line
  (void)targetCount;
  if (!voice) return -1;
  if (Skipping()) return -1;
  int mode = SoundOutputOn() ? kSoundPlayOnce : kSoundLoadOnly;
  PlaySound(voice, mode, kVoiceChannel, 0, 0, ChannelGroupVolume(kVoiceChannel));
  return VoiceLength(kVoiceChannel);
}

void StopLineVoice() { PlaySound("0", kSoundStop, kVoiceChannel, 0, 0, ChannelGroupVolume(kVoiceChannel)); }

void ReplayVoice(const char* voice) {
  if (!voice || !*voice || !SoundOutputOn()) return;
  PlaySound(voice, kSoundPlayOnce, kVoiceChannel, 0, 0, ChannelGroupVolume(kVoiceChannel));
}

}  // namespace orvik
