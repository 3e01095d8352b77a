// The "your first scene" walk-through of docs/scripting.md, done as a writer
// would do it: its files are written as the guide gives them, the pictures
// and sounds it asks for are made, its shell blocks run with orvik-tool and
// orvik on the PATH, and the scene plays through headless with the guide's
// own autoplay script, which fails on any error the engine reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

struct Walkthrough {
  std::map<std::string, std::string> files;  // path -> content
  std::vector<std::string> runs;             // shell blocks, in order
};

// Each fenced block that follows a "<!-- walkthrough: NAME -->" line.
Walkthrough ReadWalkthrough() {
  std::ifstream in(SourceDir() + "/docs/scripting.md");
  Walkthrough w;
  std::string line, target;
  bool inBlock = false;
  std::string block;
  const std::string marker = "<!-- walkthrough: ";
  while (std::getline(in, line)) {
    if (!inBlock && line.rfind(marker, 0) == 0) {
      target = line.substr(marker.size(), line.find(" -->") - marker.size());
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      if (inBlock) {
        if (target == "run") {
          w.runs.push_back(block);
        } else if (!target.empty()) {
          w.files[target] = block;
        }
        target.clear();
        block.clear();
      }
      inBlock = !inBlock;
      continue;
    }
    if (inBlock) block += line + "\n";
  }
  return w;
}

void Le16(std::string* s, int v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Le32(std::string* s, std::uint32_t v) {
  Le16(s, static_cast<int>(v & 0xFFFF));
  Le16(s, static_cast<int>(v >> 16));
}

// A bottom-up Windows bitmap of 24 or 32 bits, pixel(x, y) giving B, G, R, A.
template <typename F>
std::string Bitmap(int w, int h, int bits, F pixel) {
  const int stride = (w * bits / 8 + 3) & ~3;
  std::string s = "BM";
  Le32(&s, static_cast<std::uint32_t>(54 + stride * h));
  Le32(&s, 0);
  Le32(&s, 54);
  Le32(&s, 40);
  Le32(&s, static_cast<std::uint32_t>(w));
  Le32(&s, static_cast<std::uint32_t>(h));
  Le16(&s, 1);
  Le16(&s, bits);
  for (int i = 0; i < 6; ++i) Le32(&s, 0);
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;
    std::string line;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixel(x, y);
      for (int c = 0; c < bits / 8; ++c) line.push_back(static_cast<char>((p >> (8 * c)) & 0xFF));
    }
    line.resize(static_cast<std::size_t>(stride), '\0');
    s += line;
  }
  return s;
}

TEST(FirstScene, TheGuidesGameBuildsLintsAndPlays) {
  const Walkthrough w = ReadWalkthrough();
  ASSERT_TRUE(w.files.count("scenario/IniScriptPri.txt")) << "the guide gives the scenario";
  ASSERT_TRUE(w.files.count("play.txt")) << "the guide gives its autoplay script";
  ASSERT_EQ(w.runs.size(), 2u) << "building the game, then playing it";

  TempDir dir;
  for (const auto& [path, content] : w.files) dir.Write(path, content);
  // What the guide asks the writer to paint and record.
  dir.Write("art/room.bmp", Bitmap(640, 480, 24, [](int x, int y) {
              return static_cast<std::uint32_t>((x / 3) | (y / 3) << 8 | 90 << 16);
            }));
  dir.Write("art/window.bmp", Bitmap(640, 480, 32, [](int x, int y) {
              const bool panel = x >= 20 && x < 620 && y >= 340 && y < 470;
              return panel ? 0xB0402010u : 0u;
            }));
  dir.Write("sound/loop.wav", LevelWave(500, 0));
  dir.Write("sound/theme.wav", SineWave(2000, 440, 0.2));
  dir.Write("sound/knock.wav", SineWave(200, 120, 0.5));

  fs::create_directories(dir.File("runtime"));
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env = {"PATH=" + BinDir() + ":" + (path ? path : "/usr/bin:/bin"),
                                        "XDG_RUNTIME_DIR=" + dir.File("runtime"),
                                        "XDG_CONFIG_HOME=" + dir.File("config")};
  for (const std::string& run : w.runs) {
    SCOPED_TRACE(run);
    const ProcessResult r = RunProcess({"sh", "-e", "-c", run}, dir.path(), env, 60000);
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut) << r.output << r.errors;
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    if (run.find("lint") != std::string::npos) {
      EXPECT_NE(r.output.find("0 errors, 0 warnings"), std::string::npos) << r.output;
    }
    if (run.find("--autoplay") != std::string::npos) {
      EXPECT_NE(r.errors.find("autoplay passed"), std::string::npos) << r.errors;
    }
  }
}

}  // namespace
}  // namespace orvik::test
