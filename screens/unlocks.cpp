// What the player has unlocked: a global register "@" + the item's name
// that the scenario created. Nothing here creates one.
#include <cstdio>
#include <string>

#include "screens/title_screens.h"
#include "screens/title_tables.h"
#include "script/registers.h"

namespace orvik {
namespace {

constexpr const char* kVariantSuffixes[kCgVariantCount] = {
    "", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "r16",
};

}  // namespace

const char* CgVariantSuffix(int v) { return v >= 0 && v < kCgVariantCount ? kVariantSuffixes[v] : ""; }

bool ItemUnlocked(const std::string& name) {
  if (name.empty()) return false;
  return RegisterKind("@" + name) != -1;
}

bool CgEntryUnlocked(const std::string& base) {
  if (base.empty()) return false;
  for (const char* suffix : kVariantSuffixes) {
    if (ItemUnlocked(base + suffix)) return true;
  }
  return false;
}

int CountUnlockedCgs() {
  int count = 0;
  CgPageTable table;
  for (int page = 0; page < kCgPageCount; ++page) {
    FillCgPage(page, &table);
    for (const char* base : table.base) {
      if (base[0] != '\0' && ItemUnlocked(base)) ++count;
    }
  }
  return count;
}

}  // namespace orvik
