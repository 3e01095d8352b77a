// Declarations of the command handlers, grouped by the file that holds them.
// Private to commands/.
#pragma once

#include "script/command.h"

namespace orvik {

// cmd_flow.cpp: control flow, timing, save points
CommandFlow CmdSavePoint(CommandContext& ctx);  // 40
// The number beside a handler is its row in kCommandTable, which holds 0..192 in order. It is only
// a comment here, so a renumbered command has to be changed in the table as well.
CommandFlow CmdJump(CommandContext& ctx);  // 41
CommandFlow CmdCall(CommandContext& ctx);  // 42
CommandFlow CmdReturn(CommandContext& ctx);  // 43
CommandFlow CmdTimerStart(CommandContext& ctx);  // 44
CommandFlow CmdTimerGet(CommandContext& ctx);  // 45
CommandFlow CmdWait(CommandContext& ctx);  // 46
CommandFlow CmdSaveTitle(CommandContext& ctx);  // 47
CommandFlow CmdTimerWait(CommandContext& ctx);  // 48
CommandFlow CmdNoOperation(CommandContext& ctx);  // 101
CommandFlow CmdIf(CommandContext& ctx);  // 120
CommandFlow CmdElse(CommandContext& ctx);  // 121
CommandFlow CmdElseIf(CommandContext& ctx);  // 122
CommandFlow CmdLoop(CommandContext& ctx);  // 123
CommandFlow CmdLoopExit(CommandContext& ctx);  // 124
CommandFlow CmdLoopContinue(CommandContext& ctx);  // 125
CommandFlow CmdIgnoreTwo(CommandContext& ctx);  // 148
CommandFlow CmdClearHistory(CommandContext& ctx);  // 149

// cmd_save.cpp: saved games and the play-time clock
CommandFlow CmdFixedThumbnail(CommandContext& ctx);  // 49
CommandFlow CmdChoicePoint(CommandContext& ctx);  // 75
CommandFlow CmdQuickSave(CommandContext& ctx);  // 144
CommandFlow CmdQuickLoad(CommandContext& ctx);  // 145
CommandFlow CmdWriteGlobalSave(CommandContext& ctx);  // 171
CommandFlow CmdResetPlayClock(CommandContext& ctx);  // 191
CommandFlow CmdPlayClock(CommandContext& ctx);  // 192

// cmd_values.cpp: registers and text values
CommandFlow CmdRegisterCreate(CommandContext& ctx);  // 50
CommandFlow CmdRegisterDelete(CommandContext& ctx);  // 51
CommandFlow CmdSetCharRegister(CommandContext& ctx);  // 52
// Answers 1 for a register of whatever kind, 0 when RegisterKind gives -1.
CommandFlow CmdRegisterExists(CommandContext& ctx);  // 53
// First and last are zero-based byte positions, both included: 1 and 3 of "ABCDE" give "BCD". A
// double-byte character takes two positions. A first position outside the text answers 0 and
// leaves the target register alone; a last position before the first stores an empty text and
// still answers 1.
CommandFlow CmdSubString(CommandContext& ctx);  // 54
CommandFlow CmdSetIntRegister(CommandContext& ctx);  // 55
// The maximum itself can come up: 5 makes the modulus 6, so the result is 0 to 5.
CommandFlow CmdRandom(CommandContext& ctx);  // 56
// The minus sign is not counted in the positions: -42 with 5 positions gives three blanks, the
// minus and two digits, six characters in all.
CommandFlow CmdFullWidthNumber(CommandContext& ctx);  // 57
// Compares byte by byte, so upper and lower case differ, as do half-width and full-width forms.
CommandFlow CmdCompareText(CommandContext& ctx);  // 58
// Reads five arguments after the format whether or not the format uses them. Each accepted
// conversion takes the next one, and %% takes none: "%03d" with 7 gives "007". A conversion that
// finds no argument left is copied as it stands.
CommandFlow CmdFormatText(CommandContext& ctx);  // 59
CommandFlow CmdClearLocalRegisters(CommandContext& ctx);  // 138
// An empty message comes back as one full-width blank, so a script cannot test for it by comparing
// with an empty text.
CommandFlow CmdGetMessageText(CommandContext& ctx);  // 153
CommandFlow CmdClearMessageText(CommandContext& ctx);  // 160
CommandFlow CmdSetMessageText(CommandContext& ctx);  // 161
// Takes only an int register whose name starts with an underscore. Index i runs from first in
// steps of step, at most 100 times, and element i gets k * i / 1000 with bit 1 flipped: k 1000
// puts 5 ^ 2 = 7 into element 5. A step of 0 or less writes nothing.
CommandFlow CmdFillIntRegister(CommandContext& ctx);  // 170
// Uses ScriptAtoi, the same reading that CmdFormatText applies to a text given to a number
// conversion.
CommandFlow CmdTextToInt(CommandContext& ctx);  // 173

// cmd_threads.cpp: script threads and exclusive access
CommandFlow CmdScriptCreateThread(CommandContext& ctx);  // 80
CommandFlow CmdStopThread(CommandContext& ctx);  // 81
CommandFlow CmdThreadAlive(CommandContext& ctx);  // 82
CommandFlow CmdOwnThreadNumber(CommandContext& ctx);  // 83
// Tries once and never waits for the flag to come free: the result is 1 when this call took it, 0
// when it was held. The script must set the flag to 0 before its first use, since values other
// than 0 and 1 are reported as errors.
CommandFlow CmdThreadEnterExclusiveAccessInt(CommandContext& ctx);  // 84
// The result is 1 when the flag was held and is now free, 0 when it was free already.
CommandFlow CmdThreadLeaveExclusiveAccessInt(CommandContext& ctx);  // 85
CommandFlow CmdSleep(CommandContext& ctx);  // 86
// Clears only the running flag, which CmdResumeThread sets again; stopping a thread is
// CmdStopThread's work.
CommandFlow CmdPauseThread(CommandContext& ctx);  // 87
CommandFlow CmdResumeThread(CommandContext& ctx);  // 88
// Reports the flag that pause and resume write, a separate question from the one CmdThreadAlive
// answers.
CommandFlow CmdThreadRunning(CommandContext& ctx);  // 89

// cmd_sound.cpp: lip-sync sprites and the script's sound requests
CommandFlow CmdSetLipSyncSlot(CommandContext& ctx);  // 10
CommandFlow CmdPlayWave(CommandContext& ctx);  // 100

// cmd_movie.cpp: movie channels
CommandFlow CmdReleaseMovie(CommandContext& ctx);  // 60
CommandFlow CmdLoadMovie(CommandContext& ctx);  // 61
CommandFlow CmdControlMovie(CommandContext& ctx);  // 62
CommandFlow CmdMovieOverlayAvailable(CommandContext& ctx);  // 63
CommandFlow CmdSeekMovie(CommandContext& ctx);  // 64
CommandFlow CmdGetMoviePosition(CommandContext& ctx);  // 65
CommandFlow CmdSuspendMovies(CommandContext& ctx);  // 66
CommandFlow CmdResumeMovies(CommandContext& ctx);  // 67
CommandFlow CmdVideoStateGet(CommandContext& ctx);  // 68
CommandFlow CmdGetMovieSize(CommandContext& ctx);  // 69

// cmd_graphics.cpp: planes, images, layers, the background, effects, motion helpers
CommandFlow CmdLoadPlaneImage(CommandContext& ctx);  // 0
CommandFlow CmdSetPlaneMask(CommandContext& ctx);  // 1
CommandFlow CmdCopyPlaneRect(CommandContext& ctx);  // 2
CommandFlow CmdGetPlaneInfo(CommandContext& ctx);  // 6
CommandFlow CmdRegionCopy(CommandContext& ctx);  // 8
CommandFlow CmdBlendPlaneRect(CommandContext& ctx);  // 9
CommandFlow CmdSetCacheRect(CommandContext& ctx);  // 11
CommandFlow CmdRenderLayers(CommandContext& ctx);  // 12
CommandFlow CmdSetScreenEffect(CommandContext& ctx);  // 13
CommandFlow CmdSwapLayers(CommandContext& ctx);  // 14
CommandFlow CmdSetLayerKind(CommandContext& ctx);  // 15
CommandFlow CmdChildLayerOff(CommandContext& ctx);  // 16
CommandFlow CmdSetChildLayer(CommandContext& ctx);  // 17
CommandFlow CmdClearLayer(CommandContext& ctx);  // 18
CommandFlow CmdSetLayer(CommandContext& ctx);  // 19
CommandFlow CmdSetBackground(CommandContext& ctx);  // 20
CommandFlow CmdCreatePlane(CommandContext& ctx);  // 21
CommandFlow CmdReleasePlane(CommandContext& ctx);  // 22
CommandFlow CmdScaleBrightness(CommandContext& ctx);  // 25
CommandFlow CmdLineStepPoint(CommandContext& ctx);  // 26
CommandFlow CmdBezier2(CommandContext& ctx);  // 27
CommandFlow CmdBezier3(CommandContext& ctx);  // 28
CommandFlow CmdSetClickLayer(CommandContext& ctx);  // 29
// Of the numbers between this one and 115, 111, 112 and 114 are declared in cmd_text.h.
CommandFlow CmdLoadWndPlane(CommandContext& ctx);  // 110
CommandFlow CmdMessageWindowLayer(CommandContext& ctx);  // 115
CommandFlow CmdClearAllLayers(CommandContext& ctx);  // 134

// cmd_screens.cpp: choices, the button bar, the save and load screens, the title
CommandFlow CmdChoiceValues(CommandContext& ctx);  // 70
CommandFlow CmdChoiceLabels(CommandContext& ctx);  // 71
CommandFlow CmdShowChoiceScreen(CommandContext& ctx);  // 72
CommandFlow CmdChoiceCursorStart(CommandContext& ctx);  // 74
CommandFlow CmdPollSystemButtons(CommandContext& ctx);  // 113
CommandFlow CmdSaveScreen(CommandContext& ctx);  // 136
CommandFlow CmdLoadScreen(CommandContext& ctx);  // 137
CommandFlow CmdReturnToTitle(CommandContext& ctx);  // 146

// cmd_config.cpp: the configuration window and the calibration
CommandFlow CmdConfigWindow(CommandContext& ctx);  // 135
// The dialogs of this command are in config/calibration.cpp. The player chooses automatic or
// manual measuring, and closing the question counts as manual.
CommandFlow CmdPerformanceSetup(CommandContext& ctx);  // 141

// cmd_screens_extra.cpp: the text entry box, the galleries, the title's extra
// screens, the end of a replayed scene, the text input dialog
CommandFlow CmdEditBoxOpen(CommandContext& ctx);  // 90
CommandFlow CmdEditBoxSetup(CommandContext& ctx);  // 91
CommandFlow CmdEditBoxIsOpen(CommandContext& ctx);  // 92
CommandFlow CmdEditboxGetItem(CommandContext& ctx);  // 93
CommandFlow CmdEditBoxClose(CommandContext& ctx);  // 94
CommandFlow CmdMusicRoom(CommandContext& ctx);  // 130
CommandFlow CmdCgGallery(CommandContext& ctx);  // 131
CommandFlow CmdSceneGallery(CommandContext& ctx);  // 132
CommandFlow CmdTitleExtraScreen(CommandContext& ctx);  // 139
CommandFlow CmdEndReplayedScene(CommandContext& ctx);  // 140
CommandFlow CmdCharacterScreen(CommandContext& ctx);  // 142
CommandFlow CmdTitleExtraReset(CommandContext& ctx);  // 143
CommandFlow CmdSystemScreen(CommandContext& ctx);  // 147
CommandFlow CmdTextInputDialog(CommandContext& ctx);  // 172

}  // namespace orvik
