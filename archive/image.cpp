// Compressed images (.gr): an LZSS stream with a scrambled head and a
// trailing seed byte.
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "archive/archive.h"
#include "core/core.h"
#include "core/locks.h"
#include "platform/encoding.h"

namespace orvik {
namespace {

int Decode(std::uint8_t* out, std::size_t outCapacity, std::uint8_t* in, std::size_t inLength, const char* nameSjis,
           const ArchiveKeys& keys) {
  const char* shown = nameSjis ? nameSjis : "";
  if (inLength < 1) {
    ReportErrorF("圧縮画像 %s が空です", shown);
    return -1;
  }
  const std::uint8_t seed = in[inLength - 1];
  DescrambleImageHead(in, inLength, seed, keys);
  const int produced = LzssDecode(out, outCapacity, in, inLength - 1);
  if (produced < 0) {
    ReportErrorF("圧縮画像 %s を展開できませんでした\n(データが壊れているか、展開先の %llu バイトに収まりません)", shown,
                 static_cast<unsigned long long>(outCapacity));
  } else if (produced < 2 || out[0] != 'B' || out[1] != 'M') {
    // Every compressed image is a bitmap; one made with other keys is not.
    ReportErrorF("圧縮画像 %s を展開してもビットマップになりません\n"
                 "（このビルドのアセットキーかシードマスクで作られていない可能性があります）",
                 shown);
  }
  return produced;
}

}  // namespace

int DecodeImageFile(const std::string& path, std::uint8_t* out, std::size_t outCapacity, const ArchiveKeys& keys) {
  ScopedSection guard(Locks().decoder);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;  // callers go on to the next place the image may be
  // The work buffer holds the file, sized to it.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  std::unique_ptr<std::uint8_t[]> work;
  if (size >= 0) work.reset(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
  if (!work) {
    std::fclose(f);
    ReportErrorF("BMPDecode Error");
    return -1;
  }
  const std::size_t got = std::fread(work.get(), 1, static_cast<std::size_t>(size), f);
  std::fclose(f);
  return Decode(out, outCapacity, work.get(), got, Utf8ToSjis(path).c_str(), keys);
}

int DecodeImageMemory(std::uint8_t* out, std::size_t outCapacity, std::uint8_t* in, std::size_t inLength,
                      const char* name, const ArchiveKeys& keys) {
  return Decode(out, outCapacity, in, inLength, name, keys);
}

std::vector<std::uint8_t> EncodeImage(const std::uint8_t* data, std::size_t length, std::uint8_t seed,
                                      const ArchiveKeys& keys) {
  std::vector<std::uint8_t> out(LzssEncodeBound(length) + 1);
  const int n = LzssEncode(data, length, out.data(), out.size() - 1);
  out.resize(static_cast<std::size_t>(n) + 1);
  // Only the stream is scrambled; the seed stays readable as the last byte.
  DescrambleImageHead(out.data(), static_cast<std::size_t>(n), seed, keys);
  out[n] = seed;
  return out;
}

}  // namespace orvik
