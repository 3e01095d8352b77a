// The victim of the crash-safety test: saves slots 0 to 2 in a loop, each
// save a new generation whose two records both carry its number, until it
// is killed. Usage: save_crash_child FOLDER FIRST_GENERATION
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "save/save.h"

int main(int argc, char** argv) {
  using namespace orvik;
  if (argc != 3 || !SetCurrentDirectory(argv[1])) return 2;
  MakeDirectory("Save");
  std::mt19937 rng(static_cast<unsigned>(std::atoi(argv[2])));
  for (unsigned gen = static_cast<unsigned>(std::atoi(argv[2]));; ++gen) {
    for (StateImage* s : {&SavePointCopy(), &ChoiceCopy()}) {
      std::snprintf(s->saveTitle, sizeof s->saveTitle, "generation %u", gen);
      // Files of different sizes, so that a new file may be shorter or longer than the old.
      const std::size_t noisy = rng() % sizeof s->thumbnail;
      for (std::size_t i = 0; i < sizeof s->thumbnail; ++i) s->thumbnail[i] = i < noisy ? static_cast<std::uint8_t>(rng()) : 0;
    }
    LiveGlobal().gameCount = static_cast<std::int32_t>(gen);
    if (SaveSlot(static_cast<int>(gen % 3)) != 1) return 1;
  }
}
