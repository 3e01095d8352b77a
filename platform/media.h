// Removable data discs. Where the Windows program walked the drive letters A:
// to Z: looking for a CD-ROM drive, this engine walks the mount table for
// file systems of a disc type (iso9660 or udf) and takes each one's volume
// label from the label folder (/dev/disk/by-label, whose links name the
// labelled devices). A disc "drive" is its mount point.
#pragma once

#include <string>
#include <vector>

namespace orvik {

inline constexpr const char kSystemMountTable[] = "/proc/self/mounts";
inline constexpr const char kSystemLabelFolder[] = "/dev/disk/by-label";

struct MountedDisc {
  std::string mountPoint;  // a real Linux path, without a trailing "/"
  std::string device;      // as the mount table names it
  std::string fsType;      // "iso9660" or "udf"
  std::string label;       // UTF-8 as the system reports it; empty when unlabelled
};

// Every mounted disc, in mount-table order. `mountTable` is a file in the
// format of /proc/self/mounts; `labelFolder` a folder of links named after
// labels (udev's "\x20"-style escapes undone) pointing at devices. A missing
// or unreadable table gives no discs.
std::vector<MountedDisc> ListMountedDiscs(const std::string& mountTable = kSystemMountTable,
                                          const std::string& labelFolder = kSystemLabelFolder);

}  // namespace orvik
