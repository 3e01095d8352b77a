// Private to movie/: the renderer's copy of one picture into a flip-plane
// buffer, shared with the movie benchmarks.
#pragma once

#include <cstdint>

namespace orvik {

// Copies `rows` rows of `rowBytes` bytes from `src` (rows `srcPitch` apart)
// to `dst` (rows `dstPitch` apart); one block copy when both are packed.
void PutMovieFrame(std::uint8_t* dst, int dstPitch, const std::uint8_t* src, int srcPitch, int rowBytes, int rows);

// The movie volume setting of the user settings (0..100).
int MovieVolumeSetting();

}  // namespace orvik
