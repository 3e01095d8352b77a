// pack create | list | extract
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/core.h"
#include "platform/files.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

// Writes, lists and extracts archives kept as two files: BASE.idx with the index and BASE.pak with
// the members' bytes one after another. PackCreate checks its input files and gathers their data
// in memory before it writes anything, then opens the result to look up each member. PackList and
// PackExtract share OpenForReading, which resolves the keys and prints the reason itself when it
// fails. Positions carry kPackPositionBias in the index, added on creation and subtracted for the
// listing.
std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a member name cannot be stored, or empty when it can.
std::string NameProblem(const std::string& name) {
  if (name.empty()) return "the member name is empty";
  // The field also holds the terminating NUL, hence ">=": 23 characters pass, 24 do not.
  if (name.size() >= static_cast<std::size_t>(kPackNameSize)) {
    return "the member name has " + std::to_string(name.size()) + " characters; at most 23 fit";
  }
  for (unsigned char c : name) {
    // Control characters hash below zero and bytes above 0x7F are not ASCII.
    if (c < 0x20 || c > 0x7E) return "the member name must be printable ASCII";
  }
  return {};
}

bool OpenForReading(const Invocation& inv, const std::string& base, PackArchive* pack) {
  ArchiveKeys keys;
  if (!ResolveKeys(inv, &keys)) return false;
  const std::string index = base + ".idx", data = base + ".pak";
  if (!FileExists(index)) {
    Fail("cannot open " + index);
    return false;
  }
  // Checked before deciphering, so a file of the wrong kind is told apart from a wrong archive
  // key.
  const std::int64_t size = FileSize(index);
  if (size != kPackIndexFileSize) {
    Fail(index + " is not a pack index: it has " + std::to_string(size) + " bytes, an index has " +
         std::to_string(kPackIndexFileSize));
    return false;
  }
  if (!FileExists(data)) {
    Fail("cannot open the archive " + base + ": no " + data);
    return false;
  }
  // The archive's own reports say the same in the engine's words.
  SetErrorSink([](std::string_view) {});
  *pack = OpenPackFile(index, data, keys);
  // Put back before the result is tested, so that both the failure path and later reads report
  // again.
  SetErrorSink(PrintEngineReport);
  if (!IsPackOpen(*pack)) {
    Fail(index + " does not decipher to a pack index with this archive key (is --archive-key right? the keys in use "
                 "have the fingerprint " + KeyFingerprint(keys) + ")");
    return false;
  }
  return true;
}

}  // namespace

int PackCreate(const Invocation& inv) {
  ArchiveKeys keys;
  if (!ResolveKeys(inv, &keys)) return 1;
  std::uint32_t seed;
  if (inv.Has("seed")) {
    std::int64_t s;
    if (!ParseNumber(inv.Option("seed"), 0, 0xFFFFFFFFll, &s)) return Fail("--seed must be a number 0 to 4294967295");
    seed = static_cast<std::uint32_t>(s);
  } else {
    seed = std::random_device{}();
  }
  const std::string base = inv.args[0];
  // May be empty: BASE alone satisfies the table's minimum of one argument.
  const std::vector<std::string> files(inv.args.begin() + 1, inv.args.end());
  if (files.size() > static_cast<std::size_t>(kPackSlotCount)) {
    return Fail(std::to_string(files.size()) + " files given; an archive holds at most 9973 members (one per hash slot)");
  }

  std::vector<PackEntry> entries;
  std::vector<std::uint8_t> data;
  std::set<std::string> seen;
  for (const auto& path : files) {
    const std::string name = BaseName(path);
    if (std::string problem = NameProblem(name); !problem.empty()) return Fail(path + ": " + problem);
    // Folders are dropped from names, so "x/a.gr" and "y/A.GR" collide here although their paths
    // differ.
    if (!seen.insert(SjisLower(name)).second) {
      return Fail(path + ": another file is already stored as " + name +
                  " (names compare without regard to case; only the first would be found)");
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return Fail("cannot read " + path);
    if (bytes.empty()) return Fail(path + ": the file is empty; an empty member would end the index");
    if (bytes.size() > 0xFFFFFFFFull) return Fail(path + ": larger than 4 GiB");
    // Zero-filled because copy adds no terminator; the length limit in NameProblem leaves at least
    // one NUL behind the name.
    PackEntry e{};
    name.copy(e.name, name.size());
    // Taken before the bytes are appended, so it is the member's start: after a first file of 100
    // bytes, the second gets 100 plus the bias.
    e.biasedPosition = static_cast<std::int64_t>(data.size()) + kPackPositionBias;
    e.size = static_cast<std::uint32_t>(bytes.size());
    entries.push_back(e);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }

  const std::vector<std::uint8_t> index = BuildPackIndex(entries, seed, keys);
  // Reached only when each input has passed, so a bad file among the arguments leaves existing
  // output untouched.
  if (!WriteWholeFile(base + ".pak", data.data(), data.size())) return Fail("cannot write " + base + ".pak");
  if (!WriteWholeFile(base + ".idx", index.data(), index.size())) return Fail("cannot write " + base + ".idx");

  // Read it back the way the engine will: every member must be found.
  PackArchive pack = OpenPackFile(base + ".idx", base + ".pak", keys);
  for (const auto& e : entries) {
    if (PackMemberSize(pack, e.name) != e.size) return Fail(std::string("the written archive does not find ") + e.name);
  }
  std::printf("%s: %zu members, %zu bytes of data\n", base.c_str(), entries.size(), data.size());
  return 0;
}

int PackList(const Invocation& inv) {
  PackArchive pack;
  if (!OpenForReading(inv, inv.args[0], &pack)) return 1;
  for (const auto& e : PackEntries(pack)) {
    // Without the bias the position is the byte offset in BASE.pak.
    std::printf("%-23s %12lld %10u\n", e.name, static_cast<long long>(e.biasedPosition - kPackPositionBias), e.size);
  }
  return 0;
}

int PackExtract(const Invocation& inv) {
  PackArchive pack;
  if (!OpenForReading(inv, inv.args[0], &pack)) return 1;
  const std::string& name = inv.args[1];
  const std::int64_t size = PackMemberSize(pack, name.c_str());
  // A negative size means the name was not found. It must be caught before the cast below, which
  // would turn it into an enormous buffer size.
  if (size < 0) return Fail("no member " + name + " in " + inv.args[0]);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A short read counts as failure, and OUT is then not written.
  if (ReadPackFile(pack, name.c_str(), bytes.data(), bytes.size(), nullptr) != size) {
    return Fail("cannot read " + name + " from " + inv.args[0]);
  }
  if (!WriteWholeFile(inv.args[2], bytes.data(), bytes.size())) return Fail("cannot write " + inv.args[2]);
  return 0;
}

}  // namespace orvik::tool
