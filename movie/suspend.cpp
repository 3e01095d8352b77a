// The movies around the system screens and saved games, and their part in
// the engine's start, reset and end.
#include <cstring>

#include "core/locks.h"
#include "graphics/graphics.h"
#include "movie/movie.h"
#include "platform/sync.h"
#include "state/state.h"

namespace orvik {
namespace {

// A record's name as a string of at most its field (a damaged saved record
// may lack its NUL).
void RecordName(const MovieRecord& r, char (&out)[kMovieNameSize]) {
  std::memcpy(out, r.name, sizeof out);
  out[kMovieNameSize - 1] = '\0';
}

// Starts the movies the resume records describe, each at its position and
// as it was (playing or paused); the current record then shows it as
// before. A movie that can no longer be loaded leaves its channel empty,
// and its current record says so.
void StartResumedMovies(bool clearAutoIntLayer) {
  for (int c = 0; c < kMovieChannelCount; ++c) {
    const MovieRecord rec = LiveState().movieResume[c];
    LiveState().movies[c] = rec;
    {
      ScopedSection lock(Locks().scriptState);
      SavePointCopy().movies[c] = rec;
    }
    if (!rec.inUse) continue;
    if (clearAutoIntLayer) SetLiveFlag(LiveFlag::kAutoIntLayer, 0);
    char name[kMovieNameSize];
    RecordName(rec, name);
    if (!LoadMovie(c, name, rec.x, rec.y, rec.width, rec.height, rec.volume, rec.plane)) continue;
    SeekMovie(c, rec.position);
    if (rec.state == kMoviePlaying || rec.state == kMoviePaused) ControlMovie(c, rec.state, rec.loop);
    LiveState().movies[c] = rec;
  }
}

}  // namespace

void StartMovies() {
  SetMovieFrameQuery(GetMovieFrameIndex);
  // The suspended flag lives in the global record, which a game that ended
  // inside a system screen saved with the flag set; nothing is suspended at
  // the start, and a set flag would keep the first system screen from
  // suspending the movies and bring back the last run's on its return.
  LiveGlobal().systemMenuFlg = 0;
  InitMovies();
}

void InitMovies() { ReleaseAllMovies(); }

void ShutdownMovies() { ReleaseAllMovies(); }

void ResetMovies() {
  ReleaseAllMovies();
  StateImage& live = LiveState();
  std::memset(static_cast<void*>(live.movies), 0, sizeof live.movies);
  std::memset(static_cast<void*>(live.movieResume), 0, sizeof live.movieResume);
  std::memset(live.moviePlaying, 0, sizeof live.moviePlaying);
}

void SuspendMovies() {
  GlobalImage& global = LiveGlobal();
  if (global.systemMenuFlg != 0) return;
  global.systemMenuFlg = 1;
  for (int c = 0; c < kMovieChannelCount; ++c) {
    const MovieRecord rec = LiveState().movies[c];
    LiveState().movieResume[c] = rec;
    {
      ScopedSection lock(Locks().scriptState);
      SavePointCopy().movieResume[c] = rec;
    }
    if (!rec.inUse) continue;
    // The system thread stops composing while the screen takes over.
    SetLiveFlag(LiveFlag::kAutoIntLayer, 1);
    ControlMovie(c, kMoviePause, rec.loop);
    const int position = GetMoviePosition(c);
    LiveState().movieResume[c].position = position;
    {
      ScopedSection lock(Locks().scriptState);
      SavePointCopy().movieResume[c].position = position;
    }
    ReleaseMovie(c);
  }
}

void ResumeMovies() {
  GlobalImage& global = LiveGlobal();
  if (global.systemMenuFlg == 0) return;
  global.systemMenuFlg = 0;
  StartResumedMovies(true);
}

void RestoreMovieChannels() {
  // The restored game's movies take the place of whatever played.
  ReleaseAllMovies();
  if (LiveGlobal().systemMenuFlg != 0) {
    // Loaded from a system screen: ResumeMovies starts them on the way back.
    return;
  }
  StartResumedMovies(false);
}

}  // namespace orvik
