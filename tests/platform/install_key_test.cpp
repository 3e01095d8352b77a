// The install key file stands in for the registry key of the installed game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/install_key.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

class InstallKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  test::TempDir dir_{false};
};

TEST_F(InstallKeyTest, ReadsValuesWithRegistryRules) {
  dir_.Write("orvik/software/vellmark/orvik.ini",  // key names compare without regard to case
             "[ignored section]\r\n; comment\r\n  instfolder =  \"/opt/games/orvik\" \r\nINSTMODE=2\r\nInstMode=0\r\n");
  InstallKey key;
  ASSERT_TRUE(ReadInstallKey("SOFTWARE\\VELLMARK\\ORVIK", &key));
  EXPECT_EQ(key.instFolder, "/opt/games/orvik");
  EXPECT_EQ(key.instMode, "2");  // the first value of a name wins
}

TEST_F(InstallKeyTest, MissingUnreadableOrRefusedMeansNotInstalled) {
  InstallKey key;
  EXPECT_FALSE(ReadInstallKey("SOFTWARE\\VELLMARK\\ORVIK", &key));  // no file
  std::filesystem::create_directories(dir_.File("orvik/SOFTWARE/VELLMARK/ORVIK.ini"));
  EXPECT_FALSE(ReadInstallKey("SOFTWARE\\VELLMARK\\ORVIK", &key));  // a folder where the file should be
  dir_.Write("orvik/A/B.ini", "InstMode=2\n");
  EXPECT_FALSE(ReadInstallKey("A\\B", &key));  // no InstFolder value
  dir_.Write("secret.ini", "InstFolder=/x\n");
  EXPECT_FALSE(ReadInstallKey("..\\secret", &key));  // climbing out of the key folder
  EXPECT_EQ(InstallKeyPath("..\\secret"), "");
  EXPECT_EQ(InstallKeyPath("\\abs"), "");
}

}  // namespace
}  // namespace orvik
