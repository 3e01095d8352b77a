// This title's music room: the twelve tracks, streamed from loose files, and
// the registers that unlock them. Another title changes this file alone.
#include "screens/title_tables.h"

namespace orvik {
namespace {

constexpr MusicTrack kTracks[kMusicTrackCount] = {
    {"Wave\\M01", "M01"}, {"Wave\\M02", "M02"}, {"Wave\\M03", "M03"}, {"Wave\\M04", "M04"},
    {"Wave\\M05", "M05"}, {"Wave\\M06", "M06"}, {"Wave\\M07", "M07"}, {"Wave\\M08", "M08"},
    {"Wave\\M09", "M09"}, {"Wave\\M10", "M10"}, {"Wave\\M11", "M11"}, {"Wave\\M12", "M12"},
};

}  // namespace

const MusicTrack& MusicTrackAt(int k) { return kTracks[k < 0 || k >= kMusicTrackCount ? 0 : k]; }

}  // namespace orvik
