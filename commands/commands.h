// The numbered commands: one table of every command number 0..192 with its
// name and handler. The handlers drive every subsystem, so the table sits
// above them all and is handed to the script engine from here.
#pragma once

#include "script/command.h"

namespace orvik {

// All numbers 0..192, in order (checked at compile time). A row with a null
// name is not a command.
extern const CommandEntry kCommandTable[kCommandNumbers];

// Hands the table to the script engine (start-up, and tests that run
// scenarios). Installing it again does nothing new.
void InstallCommands();

}  // namespace orvik
