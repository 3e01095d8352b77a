#include "save/save.h"

namespace orvik {
namespace {
// Static storage, zero at start as the engine expects; about 6.9 MB in all.
StateImage g_live;
StateImage g_savePoint;
StateImage g_choice;
StateImage g_quick;
StateImage g_quickChoice;
GlobalImage g_global;
}  // namespace

StateImage& LiveState() { return g_live; }
GlobalImage& LiveGlobal() { return g_global; }
StateImage& SavePointCopy() { return g_savePoint; }
StateImage& ChoiceCopy() { return g_choice; }
StateImage& QuickCopy() { return g_quick; }
StateImage& QuickChoiceCopy() { return g_quickChoice; }

}  // namespace orvik
