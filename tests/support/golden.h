// Comparison of a picture with its stored reference ("golden") PNG.
#pragma once

#include <string>

#include "platform/png.h"

namespace orvik::test {

// Compares `actual` with <source>/<goldenDir>/<goldenName or name>.png.
// A pixel differs when one of its channels is off by more than `tolerance`;
// at most `allowedPixels` pixels may differ. ORVIK_UPDATE_GOLDEN=1 writes the
// picture instead. On a mismatch the actual picture, the expected one and
// their difference are saved as <bin>/<failureFolder>/<name>-{actual,expected,diff}.png.
void ExpectMatchesGolden(const std::string& name, const BgrImage& actual, const std::string& goldenDir,
                         const std::string& failureFolder, int tolerance, int allowedPixels,
                         const std::string& goldenName = "");

}  // namespace orvik::test
