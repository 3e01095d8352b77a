// Private to platform/: the movie libraries, opened the first time a movie
// is opened rather than when the process starts. They bring well over a
// hundred shared objects with them, whose loading and symbol binding was the
// largest single part of the engine's start; a game that shows no movie at
// once need not wait for them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace orvik::movie_detail {

// Every library function the movie code calls: (library, name).
#define ORVIK_MOVIE_FUNCTIONS(X)                                                                                   \
  X(avutil, av_channel_layout_compare)                                                                            \
  X(avutil, av_channel_layout_copy)                                                                               \
  X(avutil, av_channel_layout_default)                                                                            \
  X(avutil, av_channel_layout_uninit)                                                                             \
  X(avutil, av_d2q)                                                                                               \
  X(avutil, av_dict_free)                                                                                         \
  X(avutil, av_dict_set)                                                                                          \
  X(avutil, av_dict_set_int)                                                                                      \
  X(avutil, av_frame_alloc)                                                                                       \
  X(avutil, av_frame_free)                                                                                        \
  X(avutil, av_frame_unref)                                                                                       \
  X(avutil, av_free)                                                                                              \
  X(avutil, av_freep)                                                                                             \
  X(avutil, av_log_set_level)                                                                                     \
  X(avutil, av_malloc)                                                                                            \
  X(avutil, av_rescale_q)                                                                                         \
  X(avutil, av_strerror)                                                                                          \
  X(avcodec, av_packet_alloc)                                                                                     \
  X(avcodec, av_packet_free)                                                                                      \
  X(avcodec, av_packet_move_ref)                                                                                  \
  X(avcodec, av_packet_unref)                                                                                     \
  X(avcodec, avcodec_alloc_context3)                                                                              \
  X(avcodec, avcodec_find_decoder)                                                                                \
  X(avcodec, avcodec_flush_buffers)                                                                               \
  X(avcodec, avcodec_free_context)                                                                                \
  X(avcodec, avcodec_open2)                                                                                       \
  X(avcodec, avcodec_parameters_to_context)                                                                       \
  X(avcodec, avcodec_receive_frame)                                                                               \
  X(avcodec, avcodec_send_packet)                                                                                 \
  X(avformat, av_find_best_stream)                                                                                \
  X(avformat, av_guess_frame_rate)                                                                                \
  X(avformat, av_read_frame)                                                                                      \
  X(avformat, av_seek_frame)                                                                                      \
  X(avformat, avformat_alloc_context)                                                                             \
  X(avformat, avformat_close_input)                                                                               \
  X(avformat, avformat_find_stream_info)                                                                          \
  X(avformat, avformat_open_input)                                                                                \
  X(avformat, avformat_seek_file)                                                                                 \
  X(avformat, avio_alloc_context)                                                                                 \
  X(avformat, avio_context_free)                                                                                  \
  X(swresample, swr_alloc_set_opts2)                                                                              \
  X(swresample, swr_convert)                                                                                      \
  X(swresample, swr_free)                                                                                         \
  X(swresample, swr_get_delay)                                                                                    \
  X(swresample, swr_get_out_samples)                                                                              \
  X(swresample, swr_init)                                                                                         \
  X(swscale, sws_freeContext)                                                                                     \
  X(swscale, sws_getCachedContext)                                                                                \
  X(swscale, sws_getCoefficients)                                                                                 \
  X(swscale, sws_scale)                                                                                           \
  X(swscale, sws_setColorspaceDetails)

// One pointer per listed function, under the function's own name, so that a call reads
// Av().av_frame_alloc() much like a direct one. The pointers start null and are filled together by
// Open, so a call through the table before MovieLibraryReady has returned true would go through a
// null pointer. To use another library function, add it to the list above: the member here and its
// lookup in Open both come from that one entry. Inline helpers of the headers, such as av_q2d, are
// compiled into the caller and need no entry.
struct MovieLibrary {
// X(avutil, av_free) becomes decltype(&::av_free) av_free = nullptr. The type comes from the
// library's own header, so a call with wrong arguments fails to compile. decltype does not
// evaluate its operand, so naming the function here creates no link dependency on the library. The
// leading :: picks the global declaration rather than the member of the same name that is being
// declared.
#define ORVIK_MOVIE_POINTER(library, name) decltype(&::name) name = nullptr;
  // The library argument goes unused here, but it still has to be right: Open uses it as the name
  // of the handle to search and puts it after "lib" in its error message.
  ORVIK_MOVIE_FUNCTIONS(ORVIK_MOVIE_POINTER)
#undef ORVIK_MOVIE_POINTER
};

// Opens the libraries on the first call (any thread); true when every
// function was found. Otherwise `why` (if given) says what was missing, and
// no movie can be opened.
bool MovieLibraryReady(std::string* why);

// The functions; only after MovieLibraryReady has said true.
const MovieLibrary& Av();

}  // namespace orvik::movie_detail
