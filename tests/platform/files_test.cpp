// Windows-style names from scripts, settings and saves resolve inside their root.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

TEST(GamePaths, ResolveWithoutRegardToCaseAndRefuseEscapes) {
  test::TempDir dir{false};
  dir.Write("cg/BG01.BMP", "x");
  dir.Write("Script/IniScriptPri.dat", "x");
  dir.Write("\x95\x5C.txt", "x");  // a Shift-JIS name whose trail byte is "\"
  const std::string root = dir.path();
  struct Case {
    const char* name;
    PathStatus status;
    const char* resolved;  // below root; null when refused
  } cases[] = {
      {"CG\\bg01.bmp", PathStatus::kOk, "/cg/BG01.BMP"},
      {"script/INISCRIPTPRI.DAT", PathStatus::kOk, "/Script/IniScriptPri.dat"},
      {".\\Cg\\\\Bg01.Bmp", PathStatus::kOk, "/cg/BG01.BMP"},
      {"Save\\Save12.sav", PathStatus::kOk, "/Save/Save12.sav"},  // absent parts keep their spelling
      {"\x95\x5C.txt", PathStatus::kOk, "/\x95\x5C.txt"},
      {"\\etc\\passwd", PathStatus::kAbsolute, nullptr},
      {"/etc/passwd", PathStatus::kAbsolute, nullptr},
      {"C:\\Windows", PathStatus::kAbsolute, nullptr},
      {"..\\outside", PathStatus::kEscapes, nullptr},
      {"CG\\..\\..\\outside", PathStatus::kEscapes, nullptr},
      {"", PathStatus::kEmpty, nullptr},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(ResolveGamePath(root, c.name, &out), c.status) << c.name;
    if (c.resolved) {
      EXPECT_EQ(out, root + c.resolved) << c.name;
      EXPECT_EQ(GamePath(root, c.name), root + c.resolved) << c.name;
    } else {
      EXPECT_EQ(out, "unchanged") << c.name;
      EXPECT_EQ(GamePath(root, c.name), "") << c.name;
    }
  }
}

}  // namespace
}  // namespace orvik
