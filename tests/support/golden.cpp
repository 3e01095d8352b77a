/*
 * Compares a picture with a stored PNG byte by byte and builds a difference picture in the same
 * pass, which reaches the disk only when too many pixels are off. A reference that cannot be read
 * or has another size ends the function before the comparison, so no pictures are saved then.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"

namespace orvik::test {

void ExpectMatchesGolden(const std::string& name, const BgrImage& actual, const std::string& goldenDir,
                         const std::string& failureFolder, int tolerance, int allowedPixels,
                         const std::string& goldenName) {
  const std::string golden = SourceDir() + "/" + goldenDir + "/" + (goldenName.empty() ? name : goldenName) + ".png";
  const char* update = std::getenv("ORVIK_UPDATE_GOLDEN");
  // The null test must come first, since a std::string cannot be built from a null pointer. Values
  // other than "1" leave the comparison on.
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    ASSERT_TRUE(WritePng(golden, actual)) << golden;
    return;
  }
  BgrImage expected;
  std::string why;
  ASSERT_TRUE(ReadPng(golden, &expected, &why)) << "missing golden picture " << golden << ": " << why
                                                << " (ORVIK_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(expected.width, actual.width) << name;
  ASSERT_EQ(expected.height, actual.height) << name;
  BgrImage diff = actual;
  int bad = 0;
  int worstOverall = 0;
  // The size checks above let one index address both pictures.
  for (std::size_t i = 0; i + 2 < actual.pixels.size(); i += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(actual.pixels[i + c] - expected.pixels[i + c]));
    worstOverall = std::max(worstOverall, worst);
    const bool off = worst > tolerance;
    bad += off;
    diff.pixels[i] = diff.pixels[i + 1] = 0;
    // Red shows the error relative to the tolerance: with tolerance 4, an error of 2 gives 127 and
    // 4 or more gives 255. The divisor of at least 1 covers tolerance 0.
    diff.pixels[i + 2] = static_cast<std::uint8_t>(off ? 255 : std::min(255, worst * 255 / std::max(1, tolerance)));
  }
  if (bad > allowedPixels) {
    const std::string out = BinDir() + "/" + failureFolder;
    std::filesystem::create_directories(out);
    WritePng(out + "/" + name + "-actual.png", actual);
    WritePng(out + "/" + name + "-expected.png", expected);
    WritePng(out + "/" + name + "-diff.png", diff);
    ADD_FAILURE() << name << ": " << bad << " pixels differ by more than " << tolerance << " in a channel (allowed "
                  << allowedPixels << ", worst " << worstOverall << "); pictures saved in " << out;
  }
}

}  // namespace orvik::test
