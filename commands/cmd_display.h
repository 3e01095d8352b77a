// Private to commands/: the display, transition and input commands (cmd_display.cpp).
#pragma once

#include "script/command.h"

namespace orvik {

// Handlers for the display, transition and input commands, all with one signature: the command's
// context comes in by reference, and the returned CommandFlow tells the interpreter how to go on.
// The trailing number is the script command each one serves, so a handler and its number must stay
// paired.
CommandFlow CmdPresentScreen(CommandContext& ctx);        // 3
CommandFlow CmdShowFrame(CommandContext& ctx);            // 4
CommandFlow CmdSetPresentOffset(CommandContext& ctx);     // 7
CommandFlow CmdRunPlaneTransition(CommandContext& ctx);   // 23
CommandFlow CmdGetMaskUnderCursor(CommandContext& ctx);   // 31
CommandFlow CmdGetCursorPos(CommandContext& ctx);         // 32
CommandFlow CmdTakePressInRect(CommandContext& ctx);      // 33
CommandFlow CmdMouseEvent(CommandContext& ctx);           // 34
CommandFlow CmdMouseEnableCursor(CommandContext& ctx);    // 35
CommandFlow CmdKeyState(CommandContext& ctx);             // 36
CommandFlow CmdStars(CommandContext& ctx);                // 37
CommandFlow CmdMouseHeld(CommandContext& ctx);            // 38
CommandFlow CmdMoveCursorSmoothly(CommandContext& ctx);   // 39
CommandFlow CmdCloseWindow(CommandContext& ctx);          // 133

}  // namespace orvik
