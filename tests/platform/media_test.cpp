// The disc locator reads the mount table and the label folder it is given.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/media.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {
namespace fs = std::filesystem;

// A fake /dev with three devices and a by-label folder linking labels to them.
struct FakeSystem {
  test::TempDir dir{false};
  FakeSystem() {
    for (const char* dev : {"dev/sr0", "dev/sr1", "dev/sda1", "dev/loop3"}) dir.Write(dev, "");
    fs::create_directories(dir.File("by-label"));
    Link("ORVIK", "dev/sr0");
    Link("My\\x20Disc", "dev/loop3");  // udev writes a blank as \x20
    Link("ORVIK_HD", "dev/sda1");
  }
  void Link(const std::string& label, const std::string& device) {
    fs::create_symlink(dir.File(device), dir.File("by-label/" + label));
  }
  std::string Table(const std::string& lines) {
    dir.Write("mounts", lines);
    return dir.File("mounts");
  }
};

TEST(DiscLocator, ListsOnlyDiscFileSystemsWithTheirLabels) {
  FakeSystem sys;
  std::string d = sys.dir.path();
  std::string table = sys.Table(
      d + "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw 0 0\n" +
      d + "/dev/sr0 /media/cd\\040one iso9660 ro 0 0\n" +  // a blank in the mount point, escaped
      d + "/dev/loop3 /mnt/image/ udf ro 0 0\n" +
      d + "/dev/sr1 /media/blank iso9660 ro 0 0\n" + "garbage\n\n");
  std::vector<MountedDisc> discs = ListMountedDiscs(table, sys.dir.File("by-label"));
  ASSERT_EQ(discs.size(), 3u);
  EXPECT_EQ(discs[0].mountPoint, "/media/cd one");
  EXPECT_EQ(discs[0].label, "ORVIK");
  EXPECT_EQ(discs[0].fsType, "iso9660");
  EXPECT_EQ(discs[1].mountPoint, "/mnt/image");
  EXPECT_EQ(discs[1].label, "My Disc");
  EXPECT_EQ(discs[2].label, "");  // a disc without a label
}

TEST(DiscLocator, MissingTableOrLabelFolderIsNotAnError) {
  FakeSystem sys;
  EXPECT_TRUE(ListMountedDiscs(sys.dir.File("no-such-table"), sys.dir.File("by-label")).empty());
  std::string table = sys.Table(sys.dir.path() + "/dev/sr0 /media/cd iso9660 ro 0 0\n");
  std::vector<MountedDisc> discs = ListMountedDiscs(table, sys.dir.File("no-labels"));
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_EQ(discs[0].label, "");
}

}  // namespace
}  // namespace orvik
