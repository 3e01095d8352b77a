// The sound commands run from a script: command 10 stores the mouth sprite of
// a lip-sync slot, command 100 plays and records sounds, and a name line's
// voice goes to the voice channel through the interpreter's hook.
//
//   10(3,40,0,0,255,16,12,3,100,50,7)
//   100(bgm,1,0,0,0)        looped music on channel 0
//   100("fx",0,2,0,0)       a one-shot effect on channel 2
//   100(bgm,0,7,0,0)        channel 7 is not a script channel: reported
//   #Speaker=v001,3
//   &1"Hello"
//   %
#include <gtest/gtest.h>

#include <cstring>

#include "state/state.h"
#include "commands/commands.h"
#include "script/script.h"
#include "sound/sound.h"
#include "tests/script/script_test_util.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

std::int32_t g_voiceLength = 0;
std::int32_t g_lipTarget = -1;

TextLineResult RecordLine(const TextLineRequest& line) {
  g_voiceLength = line.voiceLength;
  g_lipTarget = line.lipTargetCount > 0 ? line.lipTargets[0] : -1;
  return TextLineResult::kShown;
}

TEST(SoundCommands, ScriptCommandsDriveTheChannelsAndTheLipSyncTable) {
  test::TempDir dir;
  test::ErrorCapture errors;
  std::memset(&LiveState(), 0, sizeof(StateImage));
  std::memset(&LiveGlobal(), 0, sizeof(GlobalImage));
  UserSettings& settings = LiveGlobal().settings;
  settings.soundOn = 1;
  settings.musicVolume = settings.effectVolume = settings.voiceVolume = 90;
  dir.Write("Wave/loop.wav", test::LevelWave(20, 0));
  dir.Write("Wave/bgm.wav", test::LevelWave(500, 1000));
  dir.Write("Wave/fx.wav", test::LevelWave(300, 1000));
  dir.Write("Wave/v001.wav", test::LevelWave(1200, 1000));
  ASSERT_EQ(InitSound(nullptr, nullptr), 1);

  ScriptHooks hooks;
  hooks.showTextLine = RecordLine;
  hooks.playNameVoice = PlayNameVoice;
  InstallCommands();
  SetScriptHooks(hooks);
  dir.Write("Script/" + std::string(kPrimaryScript),
            test::CompileScript("10(3,40,0,0,255,16,12,3,100,50,7)\n"
                                "100(bgm,1,0,0,0)\n"
                                "100(\"fx\",0,2,0,0)\n"
                                "100(bgm,0,7,0,0)\n"
                                "#Speaker=v001,3\n"
                                "&1\"Hello\"\n"
                                "%\n"));
  InstallCommands();
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  ASSERT_TRUE(WaitScriptThreadEnd(0, 10000));
  StopScriptEngine(nullptr);
  SetScriptHooks(ScriptHooks{});

  const StateImage& s = LiveState();
  const std::int32_t expected[kLipSyncValues] = {40, 0, 0, 255, 16, 12, 3, 100, 50, 7};
  for (int i = 0; i < kLipSyncValues; ++i) EXPECT_EQ(s.interpreterB.lipSyncSlots[3][i], expected[i]) << i;
  EXPECT_STREQ(s.channelNames[0], "bgm");
  EXPECT_EQ(s.channelStates[0], 2);
  EXPECT_STREQ(s.channelNames[2], "fx");
  EXPECT_EQ(s.channelStates[2], 1);
  EXPECT_EQ(ChannelPlaying(0), 1);
  EXPECT_EQ(ChannelPlaying(2), 1);
  EXPECT_TRUE(errors.Contains("PlayWaveのチャンネル数が不正です"));
  EXPECT_EQ(errors.messages().size(), 1u);
  // The voice was played for the name line and its length handed to the text line.
  EXPECT_EQ(g_voiceLength, 1200);
  EXPECT_EQ(g_lipTarget, 3);
  EXPECT_EQ(ChannelPlaying(kVoiceChannel), 1);
  ShutdownSound();
}

}  // namespace
}  // namespace orvik
