// The engine as a player gets it: installed into a prefix (then moved, as
// nothing in it may depend on where it was put), it plays the installed demo
// from its own files; and the Debian package made by CPack holds the same
// files with the runtime libraries, and only those, as its dependencies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/test_support.h"

#if !defined(ORVIK_CMAKE_COMMAND) || !defined(ORVIK_CPACK_COMMAND) || !defined(ORVIK_BUILD_DIR) || \
    !defined(ORVIK_INSTALL_LIBDIR)
#error "the test is told where CMake, CPack, the build and the library folder are"
#endif

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Folders of its own for each engine run: the one-instance lock, the
// player's data and the settings.
std::vector<std::string> OwnFolders(const TempDir& dir) {
  // Folders that already exist are accepted, so a second call with the same directory gives the
  // same three folders, still holding what the first engine run left there.
  for (const char* f : {"runtime", "data", "config"}) fs::create_directories(dir.File(f));
  return {"XDG_RUNTIME_DIR=" + dir.File("runtime"), "XDG_DATA_HOME=" + dir.File("data"),
          "XDG_CONFIG_HOME=" + dir.File("config")};
}

// The files an installation holds, relative to the prefix.
std::vector<std::string> InstalledFiles() {
  // The library folder differs between systems, for example lib or lib64, so it comes from the
  // build's configuration instead of being written out here.
  const std::string lib = ORVIK_INSTALL_LIBDIR;
  return {"bin/orvik",
          "bin/orvik-tool",
          lib + "/orvik/libORVIK.so",
          "share/man/man1/orvik.1.gz",
          "share/man/man1/orvik-tool.1.gz",
          "share/applications/orvik.desktop",
          "share/icons/hicolor/48x48/apps/orvik.png",
          "share/icons/hicolor/256x256/apps/orvik.png",
          "share/orvik/demo/ORVIK.INI",
          "share/orvik/demo/Script/SCPACK.idx",
          "share/orvik/demo/CG/CGPACK.pak",
          "share/orvik/demo/WAVE/WAVEPACK.pak",
          "share/orvik/demo/movie/opening.mpg",
          "share/orvik/demo-autoplay.txt",
          "share/doc/orvik/README.md"};
}

TEST(Install, AMovedInstallationPlaysItsDemo) {
  TempDir dir;
  const std::string first = dir.File("first");
  // This copies an already built tree and compiles nothing, so the build must be complete before
  // the test runs.
  const ProcessResult install =
      RunProcess({ORVIK_CMAKE_COMMAND, "--install", ORVIK_BUILD_DIR, "--prefix", first}, "", {}, 120000);
  ASSERT_TRUE(install.started);
  ASSERT_EQ(install.exitCode, 0) << install.output << install.errors;
  // Moved: only what lies beside the binary can be found now.
  const std::string prefix = dir.File("moved");
  fs::rename(first, prefix);
  for (const std::string& f : InstalledFiles()) EXPECT_TRUE(fs::exists(prefix + "/" + f)) << f;
  // The validator is optional: where it is missing only this check is left out, and the rest of
  // the test still counts.
  if (ProgramAvailable("desktop-file-validate")) {
    const ProcessResult valid =
        RunProcess({"desktop-file-validate", prefix + "/share/applications/orvik.desktop"}, "", {}, 20000);
    EXPECT_EQ(valid.exitCode, 0) << valid.output << valid.errors;
  }

  const std::string shots = dir.File("shots");
  fs::create_directories(shots);
  // The engine starts inside the shots folder, which is where the script's relative snapshot names
  // then lead.
  const ProcessResult play = RunProcess({prefix + "/bin/orvik", "--demo", "--headless", "--autoplay",
                                         prefix + "/share/orvik/demo-autoplay.txt"},
                                        shots, OwnFolders(dir), 240000);
  ASSERT_TRUE(play.started);
  ASSERT_FALSE(play.timedOut) << play.errors;
  EXPECT_EQ(play.exitCode, 0) << play.errors;
  // The exit code alone does not show that the script was played to its end, so the closing
  // message is required as well.
  EXPECT_NE(play.errors.find("autoplay passed"), std::string::npos) << play.errors;
  EXPECT_TRUE(fs::exists(shots + "/cape.png")) << "the snapshots land where orvik was started";
  // The installation stays as installed; the player's folder has the saves.
  EXPECT_FALSE(fs::exists(prefix + "/share/orvik/demo/Save"));
  EXPECT_TRUE(fs::is_directory(dir.File("data/orvik/demo/Save")));
  // is_symlink looks at the link itself, so a plain copy of the settings file in the player's
  // folder would fail here.
  EXPECT_TRUE(fs::is_symlink(dir.File("data/orvik/demo/ORVIK.INI")));

  // Started with the folder itself, as the check does.
  const ProcessResult direct = RunProcess({prefix + "/bin/orvik", "--game", prefix + "/share/orvik/demo",
                                           "--headless", "--autoplay", prefix + "/share/orvik/demo-autoplay.txt"},
                                          shots, OwnFolders(dir), 240000);
  EXPECT_EQ(direct.exitCode, 0) << direct.errors;
  EXPECT_FALSE(fs::exists(prefix + "/share/orvik/demo/Save"));

  const ProcessResult tool = RunProcess({prefix + "/bin/orvik-tool", "--version"}, "", {}, 20000);
  EXPECT_EQ(tool.exitCode, 0);
  EXPECT_NE(tool.output.find("orvik-tool"), std::string::npos);
}

// dpkg-deb prints the bare value of a single field followed by a newline, which is trimmed so that
// values can be compared exactly. A field the package lacks comes back empty.
std::string Field(const std::string& deb, const std::string& name) {
  const ProcessResult r = RunProcess({"dpkg-deb", "-f", deb, name}, "", {}, 20000);
  std::string v = r.output;
  while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
  return v;
}

TEST(Install, TheDebianPackageDependsOnRuntimeLibrariesOnly) {
  // These tools exist only on Debian-like systems with the packaging tools installed; elsewhere
  // the test is skipped rather than failed.
  if (!ProgramAvailable("dpkg-deb") || !ProgramAvailable("dpkg-shlibdeps")) {
    GTEST_SKIP() << "needs dpkg-dev (scripts/setup.sh installs it)";
  }
  TempDir dir;
  // The -B option sends the package into the temporary folder, so the search below cannot pick up
  // one left in the build tree by an earlier run.
  const ProcessResult pack = RunProcess({ORVIK_CPACK_COMMAND, "-G", "DEB", "--config",
                                         std::string(ORVIK_BUILD_DIR) + "/CPackConfig.cmake", "-B", dir.path()},
                                        dir.path(), {}, 300000);
  ASSERT_EQ(pack.exitCode, 0) << pack.output << pack.errors;
  std::string deb;
  // The package's file name carries its version and architecture, so it is found by its extension.
  // If there is none, deb stays empty and the assertion stops the test.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().extension() == ".deb") deb = e.path().string();
  }
  ASSERT_FALSE(deb.empty()) << pack.output;
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix.
  EXPECT_EQ(fs::path(deb).filename().string().rfind("orvik_", 0), 0u) << deb;

  EXPECT_EQ(Field(deb, "Package"), "orvik");
  EXPECT_EQ(Field(deb, "Section"), "games");
  EXPECT_FALSE(Field(deb, "Maintainer").empty());
  EXPECT_FALSE(Field(deb, "Description").empty());
  const std::string depends = Field(deb, "Depends");
  for (const char* wanted : {"libsdl2-2.0-0", "libfreetype6", "libfontconfig1", "libvorbis",
                             "fonts-ipafont-gothic"}) {
    // A part of the name is enough, so libvorbis also accepts a package name with a suffix, and
    // version conditions in the field do not matter.
    EXPECT_NE(depends.find(wanted), std::string::npos) << wanted << " in " << depends;
  }
  for (const char* unwanted : {"-dev", "libsdl2-mixer", "gtest", "benchmark", "xvfb", "help2man", "python"}) {
    EXPECT_EQ(depends.find(unwanted), std::string::npos) << unwanted << " in " << depends;
  }

  const ProcessResult list = RunProcess({"dpkg-deb", "-c", deb}, "", {}, 20000);
  // The engine library is listed without the front of its path, because the library folder in the
  // package depends on the system.
  for (const char* f : {"./usr/bin/orvik", "./usr/bin/orvik-tool", "/orvik/libORVIK.so",
                        "./usr/share/orvik/demo/ORVIK.INI", "./usr/share/applications/orvik.desktop",
                        "./usr/share/man/man1/orvik.1.gz", "./usr/share/icons/hicolor/256x256/apps/orvik.png"}) {
    EXPECT_NE(list.output.find(f), std::string::npos) << f;
  }
  EXPECT_EQ(list.output.find("/Save"), std::string::npos) << "no saves of a test run in the package";
}

}  // namespace
}  // namespace orvik::test
