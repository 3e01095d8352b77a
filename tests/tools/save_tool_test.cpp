// orvik-tool save dump: what the engine saved, as JSON, read with the
// game's archive key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "save/save.h"
#include "tests/archive/reference_runner.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// A key unlike the build setting, so that a tool ignoring its option fails.
const std::string kArchiveKey = "ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210zyxwvutsrq";

// A file the tool cannot read gives status 1, and its reason is searched for in the output.
struct Result {
  int status;
  std::string output;  // standard output and standard error
};

Result Tool(const std::vector<std::string>& args) {
  Result r;
  r.status = test::RunCommand(test::BinDir() + "/orvik-tool", args, &r.output, true);
  return r;
}

// The engine's own images are filled in this process and saved, then the tool reads the files in a
// process of its own, so the two agree only through the file format.
TEST(SaveTool, DumpsWhatTheEngineSaved) {
  test::TempDir dir;
  ASSERT_TRUE(MakeDirectory(dir.File("Save")));
  // The images outlive a single test, so both are zeroed first. Without that, leftovers of an
  // earlier test would change the counts expected below.
  std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
  // This has to follow the memset, which would wipe the defaults again. The settings expected from
  // the global file, such as musicVolume 90, rest on it.
  SetDefaultUserSettings(LiveGlobal().settings, {2400.0f, true, false, 1});
  LiveGlobal().readMarks[3] = LiveGlobal().readMarks[70000] = 1;
  // Four registers marked as used give "globalIntRegisters":4, just as the two read marks above
  // give "readMarksSet":2.
  for (int i : {5, 70, 300, 996}) LiveGlobal().globalInt[i].used = 1;
  LiveGlobal().globalChar[2].used = 1;
  // This is a reference to the engine's own copy. SaveSlot is handed only a slot number, so
  // whatever is to be in the file must be written here first.
  StateImage& s = SavePointCopy();
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  // The image holds Shift-JIS text in fixed arrays, and the dump is expected to turn it back into
  // UTF-8.
  std::snprintf(s.saveTitle, sizeof s.saveTitle, "%s", Utf8ToSjis("第二章　再会").c_str());
  // The ASCII quotes inside the message must come out escaped, or the dump would not be valid
  // JSON.
  std::snprintf(s.lastMessage, sizeof s.lastMessage, "%s", Utf8ToSjis("「\"待って\"」").c_str());
  s.threads[0].active = 1;
  s.threads[0].readPos = 77;
  // It differs from readPos so that a dump mixing up the two positions fails.
  s.threads[0].savePos = 70;
  std::snprintf(s.threads[0].fileName, sizeof s.threads[0].fileName, "chapter2.dat");
  // Only plane 3 gets a name, and the dump is expected to be exactly {"3":"bg07"}, so planes
  // without a name are left out.
  std::snprintf(s.planeNames[3], sizeof s.planeNames[3], "bg07");
  std::snprintf(s.wndPlaneNames[6], sizeof s.wndPlaneNames[6], "namewnd");
  std::snprintf(s.channelNames[0], sizeof s.channelNames[0], "bgm02");
  s.channelStates[0] = 2;
  s.channelStreamArgs[0] = 200;
  // 1 hour, 2 minutes and 3 seconds: 3600000 + 120000 + 3000 milliseconds.
  s.playTime = 3723000;
  // One call writes both files dumped below, Save12.sav and GlobalSave.sav.
  ASSERT_EQ(SaveSlot(12), 1);

  // No key option is given: the engine saved with the build's key, which is also the tool's
  // default.
  Result slot = Tool({"save", "dump", "Save/Save12.sav"});
  ASSERT_EQ(slot.status, 0) << slot.output;
  for (const char* expected :
       {"\"kind\":\"slot\"", "\"decodedLengths\":[1385096,1385096]", "\"defect\":null", "\"title\":\"第二章　再会\"",
        "\"lastMessage\":\"「\\\"待って\\\"」\"",
        "{\"thread\":0,\"active\":true,\"readPos\":77,\"savePos\":70,\"script\":\"chapter2.dat\"}",
        "\"planes\":{\"3\":\"bg07\"}", "\"wndPlanes\":{\"6\":\"namewnd\"}",
        "{\"channel\":0,\"name\":\"bgm02\",\"state\":2,\"streamArg\":200}", "\"playTimeMs\":3723000", "\"choice\":{"}) {
    EXPECT_NE(slot.output.find(expected), std::string::npos) << expected << "\n" << slot.output.substr(0, 600);
  }
  Result global = Tool({"save", "dump", "Save/GlobalSave.sav"});
  ASSERT_EQ(global.status, 0) << global.output;
  for (const char* expected : {"\"kind\":\"global\"", "\"cpuLevel\":2", "\"soundOn\":1", "\"musicVolume\":90",
                               "\"sse\":0", "\"soundDeviceMode\":1", "\"lastSavedSlot\":-1",
                               "\"optionNum\":[0,0,0,0,0,0,0,0,0,0,0]", "\"readMarksSet\":2",
                               "\"globalIntRegisters\":4", "\"globalCharRegisters\":1"}) {
    EXPECT_NE(global.output.find(expected), std::string::npos) << expected;
  }

  // A renamed file is told by what decodes; a cut one is refused with its reason.
  dir.Write("copy.bin", dir.Read("Save/GlobalSave.sav"));
  EXPECT_NE(Tool({"save", "dump", "copy.bin"}).output.find("\"kind\":\"global\""), std::string::npos);
  // 140 bytes keep the stored length but not the data it counts, so the defect is found by
  // comparing that length with the file.
  dir.Write("cut.sav", dir.Read("Save/Save12.sav").substr(0, 140));
  Result cut = Tool({"save", "dump", "cut.sav"});
  // A refused file still gets its JSON, with the defect filled in; the exit status tells a calling
  // program.
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.output.find("\"defect\":\"stored length beyond the file\""), std::string::npos) << cut.output;
}

TEST(SaveTool, TakesTheArchiveKeyOfTheGame) {
  test::TempDir dir;
  dir.Write("data", std::string(360, 'q'));
  std::string out;
  // The Python reference makes the file, so this test needs python3 on the path. 201 is the seed
  // that the dump must show again.
  ASSERT_EQ(test::RunCommand("python3", {test::SourceDir() + "/tests/save/reference_save.py", "save-encode", "scene",
                                         kArchiveKey, "201", "SceneSelData1.sld", "data"}, &out), 0);
  Result keyed = Tool({"save", "dump", "--archive-key", kArchiveKey, "SceneSelData1.sld"});
  ASSERT_EQ(keyed.status, 0) << keyed.output;
  EXPECT_NE(keyed.output.find("\"seed\":201"), std::string::npos);
  std::string data = "\"data\":\"";
  // The dump shows bytes as hexadecimal: 'q' is 0x71, so 360 of them become 720 digits.
  for (int i = 0; i < 360; ++i) data.append({'7', '1'});  // 'q'
  EXPECT_NE(keyed.output.find(data), std::string::npos);
  // This is the same file as before; only the option is dropped, which proves that the option and
  // not the default opened it.
  Result unkeyed = Tool({"save", "dump", "SceneSelData1.sld"});
  EXPECT_EQ(unkeyed.status, 1) << "the build's key does not read it";
  EXPECT_NE(unkeyed.output.find("is the archive key right?"), std::string::npos);
}

}  // namespace
}  // namespace orvik
