// The engine binary as a player starts it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
  void TearDown() override {
    ReleaseSingleInstance();
    unsetenv("XDG_RUNTIME_DIR");
  }
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), test::BinDir() + "/orvik");
    return RunProcess(args, game_.path(),
                      {"XDG_RUNTIME_DIR=" + runtime_.path(), "XDG_CONFIG_HOME=" + config_.path()}, 30000);
  }
  test::TempDir game_{false};
  test::TempDir runtime_{false};
  test::TempDir config_{false};
};

TEST_F(BinaryTest, HeadlessInAnEmptyFolderSaysWhatIsMissingAndEndsWithZero) {
  ProcessResult r = Run({"--headless"});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find("[エラー] プライマリスクリプトファイルが読み込めませんでした"), std::string::npos) << r.errors;
  EXPECT_TRUE(DirectoryExists(game_.File("Save")));

  // --game names the folder instead of the current one.
  test::TempDir other{false};
  ProcessResult g = RunProcess({test::BinDir() + "/orvik", "--headless", "--game", other.path()}, game_.path(),
                               {"XDG_RUNTIME_DIR=" + runtime_.path()}, 30000);
  EXPECT_EQ(g.exitCode, 0);
  EXPECT_TRUE(DirectoryExists(other.File("Save")));
}

TEST_F(BinaryTest, WithErrorLogTheMessageGoesToTheLogInstead) {
  game_.Write("ORVIK.INI", "[SystemState]\r\nErrorLog=1\r\n");
  ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errors, "");
  std::string log = game_.Read("ErrorLog.txt");
  EXPECT_EQ(log.rfind("ErrorLog ", 0), 0u) << log;
  EXPECT_NE(log.find("\t"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(BinaryTest, SecondInstanceEndsAtOnceAndSilentlyWhateverTheTitle) {
  ASSERT_EQ(AcquireSingleInstance("O.R.V.I.K System"), InstanceLock::kAcquired);  // "the first instance"
  game_.Write("ORVIK.INI", "[WindowState]\r\nWindowTitle=Another Title\r\n");
  ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, "");
  EXPECT_FALSE(DirectoryExists(game_.File("Save")));  // it went no further than the check
}

TEST_F(BinaryTest, RegistryModeWithoutKeyFileIsNotInstalled) {
  game_.Write("ORVIK.INI", "[SystemState]\r\nEnableRegister=1\r\n");
  ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.errors.find("ゲームがインストールされていません"), std::string::npos) << r.errors;
}

TEST_F(BinaryTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* outputHas;
    const char* errorsHas;
  } cases[] = {
      {{"--help"}, 0, "Usage: orvik", ""},
      {{"--version"}, 0, "orvik ", ""},
      {{"--bogus"}, 2, "", "unknown option \"--bogus\""},
      {{"--game", "/no/such/folder"}, 2, "", "cannot enter the game folder"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    EXPECT_NE(r.output.find(c.outputHas), std::string::npos) << c.args[0] << ": " << r.output;
    EXPECT_NE(r.errors.find(c.errorsHas), std::string::npos) << c.args[0] << ": " << r.errors;
  }
}

}  // namespace
}  // namespace orvik
