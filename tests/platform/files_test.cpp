// Windows-style names from scripts, settings and saves resolve inside their root.
#include <gtest/gtest.h>

#include <filesystem>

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

// A file written safely goes through a temporary file beside it; a link
// planted under that name is replaced, never written through.
TEST(SafeWrites, APlantedTemporaryLinkIsNotWrittenThrough) {
  test::TempDir outside{false};
  outside.Write("precious.txt", "the player's own file");
  test::TempDir dir{false};
  std::filesystem::create_symlink(outside.File("precious.txt"), dir.File("Save1.sav.tmp"));
  const char data[] = "new save";
  const FilePiece pieces[] = {{data, sizeof data - 1}};
  EXPECT_EQ(WriteFileSafely(dir.File("Save1.sav"), pieces, 1), SafeWriteStep::kNone);
  EXPECT_EQ(dir.Read("Save1.sav"), "new save");
  EXPECT_EQ(outside.Read("precious.txt"), "the player's own file");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("Save1.sav.tmp"))));
}

// A game folder from the internet may carry symbolic links: one that leads
// to a place inside the folder is followed, one that leads outside (or
// nowhere) is refused, whatever comes after it. The player's own folders may
// link anywhere.
TEST(GamePaths, SymbolicLinksStayInsideTheRoot) {
  test::TempDir outside{false};
  outside.Write("secret.txt", "x");
  outside.Write("Folder/file.txt", "x");
  test::TempDir dir{false};
  dir.Write("CG/bg01.bmp", "x");
  const std::string root = dir.path();
  namespace fs = std::filesystem;
  fs::create_symlink(root + "/CG", root + "/Pictures");            // inside: a folder
  fs::create_symlink("CG/bg01.bmp", root + "/title.bmp");          // inside: a file, relative
  fs::create_symlink(outside.File("secret.txt"), root + "/secret.txt");
  fs::create_symlink(outside.File("Folder"), root + "/Save");      // a folder outside
  fs::create_symlink(root + "/nowhere", root + "/dangling.txt");  // leads nowhere (a file to come?)
  fs::create_symlink("..", root + "/CG/up");                       // ".." in disguise
  struct Case {
    const char* name;
    PathStatus status;
  } cases[] = {
      {"Pictures\\BG01.BMP", PathStatus::kOk},
      {"TITLE.bmp", PathStatus::kOk},
      {"secret.txt", PathStatus::kOutside},
      {"Save\\file.txt", PathStatus::kOutside},
      {"save\\new.sav", PathStatus::kOutside},  // not there yet: it would be written outside
      {"dangling.txt", PathStatus::kOutside},
      {"CG\\up\\CG\\bg01.bmp", PathStatus::kOk},  // back at the root: still inside
      {"CG\\up\\secret.txt", PathStatus::kOutside},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(ResolveGamePath(root, c.name, &out), c.status) << c.name;
    EXPECT_EQ(GamePath(root, c.name).empty(), c.status != PathStatus::kOk) << c.name;
  }
  std::string out;
  EXPECT_EQ(ResolveGamePath(root, "secret.txt", &out, LinkRule::kAnyLink), PathStatus::kOk);
  EXPECT_EQ(out, root + "/secret.txt");
  // A player's folder that mirrors an installed game links into that game
  // (last here: the allowance lasts for the process).
  AllowLinksInto(outside.path());
  EXPECT_EQ(ResolveGamePath(root, "secret.txt", &out), PathStatus::kOk);
  EXPECT_EQ(ResolveGamePath(root, "Save\\file.txt", &out), PathStatus::kOk);
  EXPECT_EQ(ResolveGamePath(root, "dangling.txt", &out), PathStatus::kOutside);
}

}  // namespace
}  // namespace orvik
