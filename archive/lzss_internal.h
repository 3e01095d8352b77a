// Private to archive/ and its tests: the LZSS decoder's ways of working, so
// that each can be held against the others on the same streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

enum class LzssDecoderPath {
  kBest,      // the fastest one this processor has (what LzssDecode uses)
  kVbmi,      // the AVX-512 vector decoder (VBMI and VBMI2)
  kAvx2,      // the AVX2 vector decoder
  kPortable,  // the plain decoder every build has
};

// LzssDecode along the given path; the same results on every path. A path
// this processor lacks decodes as kPortable.
int LzssDecodeUsing(LzssDecoderPath path, std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in,
                    std::size_t inLength);
// Whether this processor has the given path (kBest and kPortable: always).
bool LzssDecoderPathAvailable(LzssDecoderPath path);

// LzssEncode with the tree work shared among `walkers` threads (at most 8)
// while the calling thread takes the coding steps (1: all on the calling
// thread); the same output for every number.
int LzssEncodeUsing(int walkers, const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                    std::size_t outCapacity);

}  // namespace orvik
