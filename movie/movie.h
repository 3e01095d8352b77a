// Movies: five channels (0 to 4), each playing one movie file from the
// "movie" folder into a flip plane or into the display's overlay.
//
// Plane mode: every picture is copied into the next of the flip plane's three
// colour buffers; the compositor draws the newest complete one through a
// "MovieLayer" or "MaskMovieLayer" layer (GetMovieFrameIndex), so it never
// waits for the decoder. Overlay mode: pictures go to the presenter's YUV
// overlay over the whole game picture. The movie's sound is mixed into the
// sound library's output at the script's volume and the player's movie
// volume setting; pictures follow the sound's clock (the wall clock for a
// movie without sound).
//
// The channel table is guarded by the movie semaphore (Locks().movie); the
// channel records live in the saved state (LiveState().movies, the records
// to resume in LiveState().movieResume), so a saved game starts its movies
// again. A movie that cannot be played is reported in the engine's words and
// leaves its channel empty; the game goes on. Loading takes the system
// semaphore for a moment (the plane it writes is the compositor's): call the
// operations without holding it.
//
// Who calls what: the commands 60 to 69; the system screens and quick load
// SuspendMovies / ResumeMovies; a restored game RestoreMovieChannels; the
// script engine's start, reset and thread 0 InitMovies, ResetMovies and
// ShutdownMovies; the main window's close and the shutdown ReleaseAllMovies;
// the compositor GetMovieFrameIndex (installed by StartMovies).
#pragma once

#include <cstdint>

namespace orvik {

inline constexpr int kMovieChannelCount = 5;
inline constexpr char kMovieFolder[] = "movie";

// ControlMovie actions, also the record's state numbers.
enum MovieAction : int { kMoviePlay = 1, kMovieStop = 2, kMoviePause = 3 };
// GetMovieState results (and MovieRecord::state).
enum MovieStateValue : int { kMoviePlaying = 1, kMovieStopped = 2, kMoviePaused = 3, kMovieEmpty = 4 };

// ---- The engine's life cycle ---------------------------------------------------

// Start-up: hands GetMovieFrameIndex to the compositor, clears the suspended
// flag (":SystemMenuFlg") and empties the table.
void StartMovies();
// Empties the five channels (releasing whatever they hold). The script
// engine's start and thread 0's start.
void InitMovies();
// Releases channels 0 to 4 in order. Thread 0's end and the program's exit.
void ShutdownMovies();
// The engine's reset and the return to the title: stops every channel and
// clears the current and resume records.
void ResetMovies();

// ---- Channels --------------------------------------------------------------------

// Loads "movie\<name>" on the channel, stopped at its start, after releasing
// what the channel held. `plane` < 0 selects the overlay; otherwise it must
// be a flip plane's number (the command checks). x, y, width and height are
// only kept in the record. Volume 0..5000 is the script's level (5000 full).
// Returns 1; 0 for a channel outside 0..4 and when the movie could not be
// loaded (reported; the channel stays empty).
int LoadMovie(int channel, const char* name, int x, int y, int width, int height, int volume, int plane);
// Action 1 plays (loop != 0 repeats), 2 stops, 3 pauses. Playing waits (at
// most 5000 ms) until the position has moved. Returns 1, 0 for an empty
// channel, 4 for a channel outside 0..4.
int ControlMovie(int channel, int action, int loop);
// True when a movie was released; false for an empty channel or one outside 0..4.
bool ReleaseMovie(int channel);
// Moves to (ms / 1000) whole seconds. Returns ms, or -1 (empty, outside 0..4).
int SeekMovie(int channel, int ms);
// The position in milliseconds, or -1 (empty, outside 0..4).
int GetMoviePosition(int channel);
// 1 playing, 2 stopped or finished, 3 paused, 4 no movie (also outside 0..4).
int GetMovieState(int channel);
// The size of the pictures the channel hands out; false when empty or outside 0..4.
bool GetMovieSize(int channel, int* width, int* height);
// The flip-plane buffer (0..2) holding the newest complete picture: 2 before
// the first; -1 when empty or outside 0..4. The compositor's query.
int GetMovieFrameIndex(int channel);
// Releases channels 0 to 4 one by one (closing the main window, shutdown).
void ReleaseAllMovies();

// ---- System screens and saved games -------------------------------------------------

// Around the system screens (":SystemMenuFlg" is the suspended flag; a second
// call changes nothing): each channel's record goes to its resume record (and
// to the save-point copy's); a loaded channel is paused, its position noted
// and released, with ":AutoIntLayer" set.
void SuspendMovies();
// Without a suspension, nothing. Otherwise every resume record becomes the
// current record again and its movie is loaded, sought to its position and
// played or paused as it was.
void ResumeMovies();
// Step 15 of restoring a saved game: the restored resume records describe
// the movies to start. The channels are emptied; while the movies are
// suspended (a load from a system screen) ResumeMovies starts them on the way
// back to the game, otherwise they are started here as ResumeMovies does.
void RestoreMovieChannels();

// ---- Volume and the overlay --------------------------------------------------------

// The sound level of a script volume: v = volume x movie setting / 100, level
// 2v - 10000 hundredths of a decibel (5000 with the setting 90: -1000).
int MovieSoundLevel(int scriptVolume, int movieVolumeSetting);
// Command 63: whether the display can show a movie overlay.
bool MovieOverlayAvailable();

}  // namespace orvik
