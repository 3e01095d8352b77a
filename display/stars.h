// The star effect: sparks born beside the mouse cursor that fall away and
// fade (command 37). A thread of its own moves them; the system thread draws
// the live ones over every composed frame, outside the cached frame.
#pragma once

#include <cstdint>

namespace orvik {

struct Plane;

// More stars than this are not kept (the count of command 37 is clamped).
inline constexpr int kStarCapacity = 10000;

// Command 37's five values; zero at engine start.
struct StarParameters {
  bool run = false;
  int count = 0;        // star slots used
  int minimumLife = 0;
  int lifeRange = 0;
  int spare = 0;        // kept, not used
};
void SetStarParameters(const StarParameters& params);
StarParameters GetStarParameters();

// Starts the star thread over count empty slots: 1, or 0 after reporting
// that the thread still runs (the first thread goes on) or could not start.
int StartStars();
// Ends the thread (at most 10 s); the stars stay where they are.
void StopStars();
// Engine start and reset: stopped, parameters and stars cleared.
void ResetStars();
bool StarsRunning();
int LiveStarCount();

// The system thread: draws every live star into `target`; true when one was.
bool DrawStars(Plane& target);

// One star, for the debug window and tests.
struct StarView {
  double x, y, vx, vy;
  std::int32_t life;
};
bool GetStar(int slot, StarView* out);
void PutStar(int slot, const StarView& star);
// One motion step of every live star (the thread takes one every 30 ms).
void MoveStarsOnce();

}  // namespace orvik
