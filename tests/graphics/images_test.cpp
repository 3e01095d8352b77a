// Image loading: the search order over loose files and the CG archive, the
// four bit counts, the checks that refuse broken images without touching the
// plane, and files written by real encoders.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/files.h"
#include "tests/graphics/fixture.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

// A bitmap file image as the engine's tools write them: 40-byte header,
// a 1024-byte palette for 8 and 16 bits, rows padded to 4 bytes.
// pixel(x, y) gives the stored bytes of column x, line y counted from the top.
std::string MakeBmp(int w, int h, int bits, const std::function<std::vector<std::uint8_t>(int, int)>& pixel,
                    bool palette = true) {
  const int rowBytes = w * bits / 8;
  const int stride = (rowBytes + 3) & ~3;
  const int head = 54 + (bits <= 16 && palette ? 1024 : 0);
  std::string f(head + stride * std::abs(h), '\0');
  auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
  auto put16 = [&](int at, std::uint16_t v) { std::memcpy(&f[at], &v, 2); };
  f[0] = 'B', f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(10, head);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  put16(26, 1);
  put16(28, static_cast<std::uint16_t>(bits));
  if (bits <= 16 && palette)
    for (int i = 0; i < 256; ++i) {  // entry i = (blue i, green 255 - i, red i / 2)
      f[54 + 4 * i] = static_cast<char>(i);
      f[54 + 4 * i + 1] = static_cast<char>(255 - i);
      f[54 + 4 * i + 2] = static_cast<char>(i / 2);
    }
  for (int y = 0; y < std::abs(h); ++y)
    for (int x = 0; x < w; ++x) {
      const auto px = pixel(x, y);
      const int row = std::abs(h) - 1 - y;  // bottom row first
      std::memcpy(&f[head + row * stride + x * bits / 8], px.data(), px.size());
    }
  return f;
}

class ImageTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    SetImageSources(dir.path().c_str(), nullptr);
  }
  void TearDown() override {
    SetImageSources(nullptr, nullptr);
    GraphicsTest::TearDown();
  }
  // The archive "cg.idx/cg.pak" made from (name, bytes) members.
  void BuildArchive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<PackEntry> entries;
    std::string data;
    for (auto& [name, bytes] : members) {
      PackEntry e{};
      std::strncpy(e.name, name.c_str(), kPackNameSize - 1);
      e.biasedPosition = static_cast<std::int64_t>(data.size()) + kPackPositionBias;
      e.size = static_cast<std::uint32_t>(bytes.size());
      entries.push_back(e);
      data += bytes;
    }
    const auto index = BuildPackIndex(entries, 12345);
    dir.Write("pack/cg.idx", std::string(index.begin(), index.end()));
    dir.Write("pack/cg.pak", data);
    archive = OpenPackFile(dir.File("pack/cg.idx"), dir.File("pack/cg.pak"));
    ASSERT_TRUE(IsPackOpen(archive));
    SetImageSources(dir.path().c_str(), &archive);
  }
  static std::string Gr(const std::string& bmp) {
    const auto v = EncodeImage(reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size(), 77);
    return std::string(v.begin(), v.end());
  }
  static std::vector<std::uint8_t> Solid(std::uint8_t b, std::uint8_t g, std::uint8_t r) { return {b, g, r}; }

  TempDir dir;
  ErrorCapture errors;
  PackArchive archive;
};

TEST_F(ImageTest, SearchOrder) {
  const auto bmp = [](int tag) { return MakeBmp(4, 4, 24, [=](int, int) { return Solid(tag, 0, 0); }); };
  dir.Write("CG/a.bmp", bmp(1));
  dir.Write("CG/b.gr", Gr(bmp(2)));
  dir.Write("e.bmp", bmp(5));
  dir.Write("CG/g.gr", "");  // the decoder refuses an empty file
  BuildArchive({{"a.bmp", bmp(3)}, {"c.bmp", bmp(3)}, {"d.gr", Gr(bmp(4))}, {"g.bmp", bmp(6)},
                {"h.bmp", bmp(8)}, {"h.gr", Gr(bmp(9))}});
  struct {
    const char* name;
    int expectBlue;  // -1: not loaded
  } cases[] = {
      {"a", 1},   // a loose CG\a.bmp hides the archive's a.bmp
      {"A", 1},   // names match without regard to case
      {"b", 2},   // loose .gr
      {"c", 3},   // archive .bmp
      {"d", 4},   // archive .gr
      {"e", 5},   // bare name beside the game
      {"h", 8},   // .bmp before .gr in the archive
      {"g", 6},   // a loose .gr that cannot be decoded lets the search go on
      {"missing", -1},
      {"..\\..\\escape", -1},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Paint(P(2), [](int, int) { return std::array<int, 4>{99, 99, 99, 0}; });
    const int widthBefore = P(2).LogicalWidth();
    errors.Clear();
    ASSERT_EQ(LoadPlaneImage(2, c.name), c.expectBlue >= 0 ? 1 : 0);
    if (c.expectBlue >= 0) {
      EXPECT_EQ(PixelOf(P(2), 1, 1)[0], c.expectBlue);
      EXPECT_EQ(P(2).LogicalWidth(), 4);
      EXPECT_STREQ(PlaneName(2), c.name);
    } else {
      EXPECT_TRUE(errors.Contains("ＣＧファイル読み込み失敗しました")) << c.name;
      EXPECT_EQ(P(2).LogicalWidth(), widthBefore);
      EXPECT_EQ(PixelOf(P(2), 1, 1)[0], 99);
    }
  }
}

TEST_F(ImageTest, GarbageThatDecodesIsStillUsed) {
  // A loose .gr that decodes (to something that is not a bitmap) stops the
  // search: the archive's good image is not consulted.
  dir.Write("CG/x.gr", Gr("not a bitmap at all"));
  BuildArchive({{"x.bmp", MakeBmp(4, 4, 24, [](int, int) { return Solid(1, 2, 3); })}});
  Paint(P(2), [](int, int) { return std::array<int, 4>{99, 99, 99, 0}; });
  EXPECT_EQ(LoadPlaneImage(2, "x"), 0);
  EXPECT_EQ(PixelOf(P(2), 1, 1)[0], 99);
  EXPECT_TRUE(errors.Contains("ＣＧファイル読み込み失敗しました x"));
}

TEST_F(ImageTest, BitCounts) {
  Plane& p = P(2);
  struct Case {
    int bits, width;
    bool mask;
  } cases[] = {{8, 5, false}, {8, 8, false}, {16, 3, true}, {24, 5, false}, {24, 4, false}, {32, 7, true}};
  for (auto c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, width " << c.width);
    const int h = 3;
    auto value = [&](int x, int y) { return static_cast<std::uint8_t>(x * 16 + y * 3 + 1); };
    const std::string bmp = MakeBmp(c.width, h, c.bits, [&](int x, int y) {
      const std::uint8_t v = value(x, y);
      switch (c.bits) {
        case 8: return std::vector<std::uint8_t>{v};
        case 16: return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(255 - v)};
        case 24: return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2)};
        default: return std::vector<std::uint8_t>{v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2),
                                                  static_cast<std::uint8_t>(255 - v)};
      }
    });
    if (c.bits == 24 && c.width == 5) {
      EXPECT_EQ(bmp.size(), 54u + 16 * 3);  // 15 bytes + 1 padding per row
    }
    dir.Write("CG/img.bmp", bmp);
    FillMaskRows(p, 0, 0, kW, kH, 123);
    p.MaskFlg = kMaskOff;
    ASSERT_EQ(LoadPlaneImage(2, "img"), 1);
    EXPECT_EQ(p.LogicalWidth(), c.width);
    EXPECT_EQ(p.LogicalHeight(), h);
    EXPECT_EQ(p.MaskHeader.biWidth, c.width);
    EXPECT_EQ(p.ColorHeader.biBitCount, 24);
    EXPECT_EQ(p.MaskFlg, c.mask ? kMaskOn : kMaskOff);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t v = value(x, y);
        const Bgr expect = c.bits <= 16 ? Bgr{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)}
                                        : Bgr{v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2)};
        ASSERT_EQ(PixelOf(p, x, y), expect) << x << "," << y;
        ASSERT_EQ(MaskOf(p, x, y), c.mask ? 255 - v : 123) << x << "," << y;
      }
    // Rows are packed at 3 x width in the plane.
    EXPECT_EQ(p.ColorBits[c.width * 3], PixelOf(p, 0, h - 2)[0]);
  }
}

TEST_F(ImageTest, BrokenImagesLeaveThePlaneUnchanged) {
  const std::string good = MakeBmp(8, 4, 24, [](int, int) { return Solid(1, 2, 3); });
  auto patched = [&](int at, std::uint32_t v) {
    std::string f = good;
    std::memcpy(&f[at], &v, 4);
    return f;
  };
  struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"negative height", patched(22, static_cast<std::uint32_t>(-4)), "ＣＧファイル読み込み失敗しました bad"},
      {"zero width", patched(18, 0), "ＣＧファイル読み込み失敗しました bad"},
      {"larger than the plane", patched(18, 4096), "ＣＧファイル読み込み失敗しました bad"},
      {"pixel offset past the end", patched(10, 100000), "ＣＧファイル読み込み失敗しました bad"},
      {"rows past the end", good.substr(0, good.size() - 5), "ＣＧファイル読み込み失敗しました bad"},
      {"header only", good.substr(0, 30), "ＣＧファイル読み込み失敗しました bad"},
      {"empty file", "", "ＣＧファイル読み込み失敗しました bad"},
      {"4-bit", [&] { std::string f = good; f[28] = 4; return f; }(), "このBMP形式はサポートされていません"},
      {"run-length 24-bit", patched(30, 1), "このBMP形式はサポートされていません"},
      {"run-length 4-bit", [&] { std::string f = patched(30, 2); f[28] = 4; return f; }(), "このBMP形式はサポートされていません"},
      {"width x height overflows", [&] { std::string f = patched(18, 0x40000000); std::memcpy(&f[22], "\0\0\0\x40", 4); return f; }(),
       "ＣＧファイル読み込み失敗しました bad"},
  };
  Plane& p = P(2);
  Paint(p, [](int x, int y) { return std::array<int, 4>{x, y, 9, 17}; });
  const Plane before = p;
  const std::vector<std::uint8_t> pixels(p.ColorBits, p.ColorBits + kW * kH * 3);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("CG/bad.bmp", c.bytes);
    errors.Clear();
    EXPECT_EQ(LoadPlaneImage(2, "bad"), 0);
    EXPECT_TRUE(errors.Contains(c.message));
    EXPECT_EQ(std::memcmp(&p.ColorHeader, &before.ColorHeader, sizeof p.ColorHeader), 0);
    EXPECT_EQ(p.MaskFlg, before.MaskFlg);
    EXPECT_EQ(std::memcmp(p.ColorBits, pixels.data(), pixels.size()), 0);
  }
  // A picture too big for a window-size plane fits the large plane.
  dir.Write("CG/big.bmp", MakeBmp(100, 60, 24, [](int, int) { return Solid(4, 5, 6); }));
  EXPECT_EQ(LoadPlaneImage(2, "big"), 0);
  EXPECT_EQ(LoadPlaneImage(11, "big"), 1);
  EXPECT_EQ(P(11).LogicalWidth(), 100);
}

// Run-length coded 8-bit pixels: runs, literal runs with their padding, a
// move, the end of a line and of the picture; a stream that stops early is
// refused.
TEST_F(ImageTest, RunLengthCodedPalettePictures) {
  auto rle = [](const std::string& stream, int w, int h) {
    std::string f = MakeBmp(w, h, 8, [](int, int) { return std::vector<std::uint8_t>{0}; });
    f.resize(54 + 1024);
    f += stream;
    const std::uint32_t one = 1;
    std::memcpy(&f[30], &one, 4);
    return f;
  };
  // Bottom row: 3 x index 7, literal 9 10 11 (padded), 0 = end of line.
  // Row 1: move 2 right, 2 x index 5, end of picture; row 2 stays index 0.
  const std::uint8_t bytes[] = {3, 7, 0, 3, 9, 10, 11, 0, 0, 0, 0, 2, 2, 0, 2, 5, 0, 1};
  const std::string stream(reinterpret_cast<const char*>(bytes), sizeof bytes);
  dir.Write("CG/rle.bmp", rle(stream, 6, 3));
  Plane& p = P(2);
  ASSERT_EQ(LoadPlaneImage(2, "rle"), 1) << (errors.messages().empty() ? "" : errors.messages()[0]);
  const int bottom[6] = {7, 7, 7, 9, 10, 11}, middle[6] = {0, 0, 5, 5, 0, 0};
  for (int x = 0; x < 6; ++x) {
    const auto idx = [](int i) {
      return Bgr{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)};
    };
    EXPECT_EQ(PixelOf(p, x, 2), idx(bottom[x])) << x;
    EXPECT_EQ(PixelOf(p, x, 1), idx(middle[x])) << x;
    EXPECT_EQ(PixelOf(p, x, 0), idx(0)) << x;
  }
  dir.Write("CG/cut.bmp", rle(stream.substr(0, 12), 6, 3));
  errors.Clear();
  EXPECT_EQ(LoadPlaneImage(2, "cut"), 0);
  EXPECT_TRUE(errors.Contains("ＣＧファイル読み込み失敗しました cut"));
}

// Found by fuzzing: a run-length picture whose pixel offset is near 4 GiB
// once wrapped the offset check and read far outside the file.
TEST_F(ImageTest, ARunLengthPictureWithItsPixelsNearFourGigabytesIsRefused) {
  std::string f = MakeBmp(6, 3, 8, [](int, int) { return std::vector<std::uint8_t>{0}; });
  f.resize(54 + 1024);
  f += std::string("\x03\x07\x00\x01", 4);
  const std::uint32_t one = 1;
  std::memcpy(&f[30], &one, 4);
  for (std::uint32_t offset : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
    SCOPED_TRACE(offset);
    std::memcpy(&f[10], &offset, 4);
    dir.Write("CG/far.bmp", f);
    errors.Clear();
    EXPECT_EQ(LoadPlaneImage(2, "far"), 0);
    EXPECT_TRUE(errors.Contains("ＣＧファイル読み込み失敗しました far"));
  }
}

TEST_F(ImageTest, LoadingZeroResetsThePlane) {
  Plane& p = P(3);
  FillMaskRows(p, 0, 0, kW, kH, 200);
  std::strcpy(PlaneName(3), "old");
  ASSERT_EQ(LoadPlaneImage(3, "0"), 1);
  EXPECT_EQ(MaskOf(p, 5, 5), 0);
  EXPECT_EQ(p.ResizeFlg, 1);
  EXPECT_STREQ(PlaneName(3), "");
}

// Files written by ImageMagick and Pillow load to the pixels the tools report.
// The picture is a small pattern with a varying alpha; each tool writes it in
// its own 8-, 24- and 32-bit forms and dumps the pixels it holds as raw RGBA.
TEST_F(ImageTest, FilesFromRealEncoders) {
  const bool haveConvert = std::system("convert -version > /dev/null 2>&1") == 0;
  // The system interpreter has python3-pil even where another python3 comes first.
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"})
    if (python.empty() && std::system((std::string(candidate) + " -c 'import PIL' > /dev/null 2>&1").c_str()) == 0)
      python = candidate;
  if (!haveConvert || python.empty())
    GTEST_SKIP() << "imagemagick or python3-pil missing (scripts/setup.sh installs them)";
  const std::string py = dir.File("make.py");
  dir.Write("make.py", R"(import sys
from PIL import Image
w, h = 13, 7
im = Image.new('RGBA', (w, h))
for y in range(h):
    for x in range(w):
        im.putpixel((x, y), ((x * 19) % 256, (y * 37) % 256, (x * y * 5) % 256, (x * 20 + y * 3) % 256))
out = sys.argv[1]
im.save(out + '/src.png')
open(out + '/src.rgba', 'wb').write(im.tobytes())
im.convert('RGB').save(out + '/pil24.bmp')
im.save(out + '/pil32.bmp')
im.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=200).save(out + '/pil8.bmp')
for name in ('pil24', 'pil32', 'pil8'):
    open(out + '/' + name + '.rgba', 'wb').write(Image.open(out + '/' + name + '.bmp').convert('RGBA').tobytes())
)");
  ASSERT_TRUE(MakeDirectory(dir.File("CG")));
  ASSERT_EQ(std::system((python + " " + py + " " + dir.path() + "/CG").c_str()), 0);
  const std::string cg = dir.path() + "/CG/";
  const std::string forms[][2] = {{"im24", "-type TrueColor -alpha off"},
                                  {"im32", "-type TrueColorAlpha -define bmp:format=bmp4"},
                                  {"im8", "-alpha off -type Palette -colors 100 -compress none"},
                                  {"im8rle", "-alpha off -type Palette -colors 100"}};
  for (auto& f : forms) {
    ASSERT_EQ(std::system(("convert " + cg + "src.png " + f[1] + " BMP3:" + cg + f[0] + ".bmp 2>/dev/null || convert " +
                           cg + "src.png " + f[1] + " " + cg + f[0] + ".bmp").c_str()),
              0);
    ASSERT_EQ(std::system(("convert " + cg + f[0] + ".bmp -depth 8 rgba:" + cg + f[0] + ".rgba").c_str()), 0);
  }
  struct {
    const char* name;
    bool alpha;
  } files[] = {{"pil24", false}, {"pil32", true}, {"pil8", false}, {"im24", false}, {"im32", true}, {"im8", false}, {"im8rle", false}};
  std::vector<std::uint8_t> source;
  ASSERT_TRUE(ReadWholeFile(cg + "src.rgba", &source));
  for (auto f : files) {
    SCOPED_TRACE(f.name);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(ReadWholeFile(cg + f.name + ".rgba", &rgba));
    ASSERT_EQ(rgba.size(), 13u * 7 * 4);
    errors.Clear();
    ASSERT_EQ(LoadPlaneImage(2, f.name), 1) << (errors.messages().empty() ? "" : errors.messages()[0]);
    Plane& p = P(2);
    ASSERT_EQ(p.LogicalWidth(), 13);
    ASSERT_EQ(p.LogicalHeight(), 7);
    EXPECT_EQ(p.MaskFlg, f.alpha ? kMaskOn : kMaskOff);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        const std::uint8_t* q = &rgba[(y * 13 + x) * 4];
        ASSERT_EQ(PixelOf(p, x, y), (Bgr{q[2], q[1], q[0]})) << x << "," << y;
        if (f.alpha) {
          ASSERT_EQ(MaskOf(p, x, y), source[(y * 13 + x) * 4 + 3]) << x << "," << y;
        }
      }
  }
}

}  // namespace
}  // namespace orvik::test
