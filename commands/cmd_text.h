// Private to commands/: the text commands (cmd_text.cpp), for the command table.
#pragma once

#include "script/command.h"

namespace orvik {

// Declares the handlers of the text commands, so that the command table can name them without
// seeing their code. They share one shape: the context goes in, a CommandFlow comes out. The
// number beside a handler is its command number; the gaps at 113 and 115 are filled by handlers
// declared in handlers.h.
CommandFlow CmdGraMsgWindowFlg(CommandContext& ctx);      // 24
CommandFlow CmdClickWait(CommandContext& ctx);            // 30
CommandFlow CmdMessageWindowSetup(CommandContext& ctx);   // 111
CommandFlow CmdNameWindowSetup(CommandContext& ctx);      // 112
CommandFlow CmdDrawTextOnSolid(CommandContext& ctx);      // 114
CommandFlow CmdScriptFont(CommandContext& ctx);           // 150
CommandFlow CmdNameFormat(CommandContext& ctx);           // 151
CommandFlow CmdShowTextInCharLayer(CommandContext& ctx);  // 152
CommandFlow CmdMessageColors(CommandContext& ctx);        // 154
CommandFlow CmdDrawCharLayerNow(CommandContext& ctx);     // 155
CommandFlow CmdSetCharLayer(CommandContext& ctx);         // 156
CommandFlow CmdClearAlphaRect(CommandContext& ctx);       // 157
CommandFlow CmdCharLayerOff(CommandContext& ctx);         // 158
CommandFlow CmdDrawTextBlended(CommandContext& ctx);      // 159

}  // namespace orvik
