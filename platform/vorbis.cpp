/*
 * Turns an Ogg Vorbis stream held in memory into a complete 16-bit PCM WAVE image. The input goes
 * to libogg piece by piece; its pages give packets, three header packets set up the decoder, and
 * the later ones yield float samples that are appended as integers. Space for the WAVE header is
 * kept at the front and filled last, once the final length is known. On failure the output vector
 * is left empty and the reason goes to the caller's string, if there is one.
 */
#include "platform/vorbis.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvik {
namespace {

// WAVE fields are little-endian; writing byte by byte gives that on any host: 0x12345678 becomes
// 78 56 34 12.
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Owns the libogg/libvorbis state so every exit path frees it.
struct Decoder {
  ogg_sync_state sync;
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  // These record which optional parts were set up, so that the destructor clears only those.
  bool streamInit = false;
  bool dspInit = false;

  Decoder() {
    ogg_sync_init(&sync);
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Decoder() {
    // Torn down from the dependent parts to the base: the block uses the dsp state, which uses
    // info.
    if (dspInit) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    if (streamInit) ogg_stream_clear(&stream);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
  }
};

// Returns false so that a caller can report and leave in one statement.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// Writes exactly 44 bytes, which the caller must have ready.
void WriteWaveHeader(std::uint8_t* out, int channels, int rate, std::uint32_t dataBytes) {
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 1000 bytes of samples give 1036.
  Put32(out + 4, 36 + dataBytes);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  Put32(out + 16, 16);
  // Format tag 1 is plain PCM.
  Put16(out + 20, 1);
  Put16(out + 22, static_cast<std::uint16_t>(channels));
  Put32(out + 24, static_cast<std::uint32_t>(rate));
  // Bytes per second: 44100 Hz in stereo gives 176400, with 4 bytes per frame in the next field.
  Put32(out + 28, static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(channels) * 2);
  Put16(out + 32, static_cast<std::uint16_t>(channels * 2));
  Put16(out + 34, 16);
  std::memcpy(out + 36, "data", 4);
  Put32(out + 40, dataBytes);
}

// maxBytes limits the sample data without the header; 0 leaves only the built-in limit.
bool DecodeOggVorbis(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* wave, std::string* why,
                     std::size_t maxBytes) {
  wave->clear();
  // An Ogg page header alone takes 27 bytes.
  if (!data || size < 27) return Fail(why, "too short for an Ogg stream");
  if (std::memcmp(data, "OggS", 4) != 0) return Fail(why, "not an Ogg stream");
  // Caps the output below what a WAVE chunk size can describe.
  const std::size_t limit = maxBytes ? std::min<std::size_t>(maxBytes, 0xFFFFFFF0u) : 0xFFFFFFF0u;

  Decoder d;
  std::size_t fed = 0;
  // Hands libogg the next piece of at most 64 KB; false when the input is used up or no buffer can
  // be had.
  auto feed = [&]() -> bool {
    if (fed >= size) return false;
    std::size_t n = std::min<std::size_t>(size - fed, 65536);
    char* buf = ogg_sync_buffer(&d.sync, static_cast<long>(n));
    if (!buf) return false;
    std::memcpy(buf, data + fed, n);
    ogg_sync_wrote(&d.sync, static_cast<long>(n));
    fed += n;
    return true;
  };

  ogg_page page;
  ogg_packet packet;
  // Headers: the first page starts the stream; three header packets follow.
  int headers = 0;
  long serial = 0;
  while (headers < 3) {
    int r = ogg_sync_pageout(&d.sync, &page);
    if (r == 0) {
      if (!feed()) return Fail(why, "the stream ends inside its headers");
      continue;
    }
    if (r < 0) {
      if (headers == 0) return Fail(why, "damaged Ogg page before the headers");
      continue;  // a gap between header pages: libogg resynchronises
    }
    if (!d.streamInit) {
      if (!ogg_page_bos(&page)) return Fail(why, "the first Ogg page does not begin a stream");
      // The first stream found is the one decoded; pages with other serial numbers are skipped
      // here and in the audio loop.
      serial = ogg_page_serialno(&page);
      if (ogg_stream_init(&d.stream, static_cast<int>(serial)) != 0) return Fail(why, "out of memory");
      d.streamInit = true;
    }
    if (ogg_page_serialno(&page) != serial) continue;  // another multiplexed stream
    if (ogg_stream_pagein(&d.stream, &page) != 0) return Fail(why, "damaged Ogg page in the headers");
    // Stops at the third header, so audio packets on the same page stay queued for the loop below.
    while (headers < 3) {
      int p = ogg_stream_packetout(&d.stream, &packet);
      if (p == 0) break;
      if (p < 0) return Fail(why, "damaged header packet");
      if (vorbis_synthesis_headerin(&d.info, &d.comment, &packet) != 0) return Fail(why, "not a Vorbis stream");
      ++headers;
    }
  }
  const int channels = d.info.channels;
  const long rate = d.info.rate;
  if (channels < 1 || channels > 8 || rate < 1 || rate > 384000) return Fail(why, "unsupported channel count or rate");
  if (vorbis_synthesis_init(&d.dsp, &d.info) != 0) return Fail(why, "the Vorbis headers are inconsistent");
  if (vorbis_block_init(&d.dsp, &d.block) != 0) {
    // dspInit is not set yet, so the destructor would leave the dsp state alone; it is cleared by
    // hand.
    vorbis_dsp_clear(&d.dsp);
    return Fail(why, "out of memory");
  }
  d.dspInit = true;

  // Room for the header, so samples can be appended directly behind it.
  wave->resize(44);
  // -1 means that no page has given a position yet.
  ogg_int64_t lastGranule = -1;
  std::uint64_t frames = 0;
  bool eos = false;
  bool tooLarge = false;
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;

  // Takes out all samples the decoder has ready. It must run after each block, and it stops with
  // tooLarge set before the output would pass the limit.
  auto drain = [&]() {
    float** pcm;
    int n;
    while ((n = vorbis_synthesis_pcmout(&d.dsp, &pcm)) > 0) {
      std::size_t at = wave->size();
      const std::size_t wanted = at + static_cast<std::size_t>(n) * frameBytes;
      if (wanted - kWaveHeaderBytes > limit) {
        tooLarge = true;
        return;
      }
      // Grown by doubling, but never beyond the limit.
      if (wanted > wave->capacity()) {
        wave->reserve(std::min(std::max(wave->capacity() * 2, wanted), kWaveHeaderBytes + limit));
      }
      wave->resize(wanted);
      auto* out = wave->data() + at;
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          // Full scale 1.0 gives 32768, one more than 16 bits can hold, and is clamped to 32767;
          // -1.0 fits as -32768.
          long v = std::lrint(pcm[c][i] * 32768.0f);
          v = std::clamp<long>(v, -32768, 32767);
          Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
          out += 2;
        }
      }
      frames += static_cast<std::uint64_t>(n);
      // Tells the decoder these samples are used; otherwise the next call would return them again.
      vorbis_synthesis_read(&d.dsp, n);
    }
  };

  // Packets left on the last header page come first.
  while (!tooLarge) {
    int p = ogg_stream_packetout(&d.stream, &packet);
    if (p == 0) {
      // The end flag belongs to the page, so the loop ends only when that page's packets are used
      // up.
      if (eos) break;
      int r = ogg_sync_pageout(&d.sync, &page);
      if (r == 0) {
        // Input ran out without an end page; eos stays false and is reported below.
        if (!feed()) break;
        continue;
      }
      if (r < 0) continue;  // lost sync; skip to the next page
      if (ogg_page_serialno(&page) != serial) continue;
      if (ogg_stream_pagein(&d.stream, &page) != 0) continue;
      // A page on which no packet ends carries -1, which must not replace the last real position.
      if (ogg_page_granulepos(&page) >= 0) lastGranule = ogg_page_granulepos(&page);
      if (ogg_page_eos(&page)) eos = true;
      continue;
    }
    if (p < 0) continue;  // a hole in the data: go on with the next packet
    // A packet the decoder refuses is skipped, and decoding goes on with the next.
    if (vorbis_synthesis(&d.block, &packet) == 0) vorbis_synthesis_blockin(&d.dsp, &d.block);
    drain();
  }
  if (tooLarge) {
    wave->clear();
    return Fail(why, "the decoded sound is too large");
  }
  // Every complete stream ends with an end-of-stream page; without it the
  // file was cut short.
  if (!eos) {
    wave->clear();
    return Fail(why, "the stream is truncated");
  }
  // The last page's granule position is the true length; the final block
  // decodes a little past it.
  if (eos && lastGranule >= 0 && static_cast<std::uint64_t>(lastGranule) < frames) {
    // With 1024 stereo frames decoded and a last position of 1000, 24 frames are dropped and 44 +
    // 4000 bytes remain.
    frames = static_cast<std::uint64_t>(lastGranule);
    wave->resize(44 + frames * frameBytes);
  }
  if (frames == 0) {
    wave->clear();
    return Fail(why, "the stream holds no audio");
  }
  // Written last because trimming may have changed the length; the limit above keeps the size
  // within 32 bits.
  WriteWaveHeader(wave->data(), channels, static_cast<int>(rate), static_cast<std::uint32_t>(frames * frameBytes));
  return true;
}

}  // namespace orvik
