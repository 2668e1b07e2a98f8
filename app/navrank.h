// The navrank run: banner, kit start, command line, log, loading, scores.
//
// NavrankMain is the whole run; main() only calls it. The run state below is
// set by ParseOptions and read by the tally (score.h).
#pragma once

#include <cstdio>

#include "app/version.h"

// ---- Run state -------------------------------------------------------------
extern int UseAltFormula;   // -a: score adds the square of each hull tech level
extern int WriteScoreFile;  // -f: table to NAVRANK.TXT instead of the screen
extern int TotalOnly;       // -t: ships and score only
extern FILE* ReportFile;    // where the table goes; standard output until -f

// Version texts shown by the banner and by -v; NAVRANK_VERSION comes from the
// build (app/version.h, generated from version.cmake at the top).
inline constexpr const char* ProductVersion = NAVRANK_VERSION;
inline constexpr const char* ProductBuild = NAVRANK_VERSION ".002";
inline constexpr const char* ProductDate = "Jan 19 2000";

// ---- Console ---------------------------------------------------------------
// 1 when the screen should get UTF-8 rather than code page 437: forced by
// NAVRANK_CHARSET ("utf8" or "cp437"), else when `isTerminal` and the
// locale's character set (LC_CTYPE from the environment) is UTF-8.
int ConsoleWantsUtf8(const char* charsetSetting, int isTerminal);
// ConsoleWantsUtf8 for this process, applied to the console stream.
void ChooseConsoleCharset();

// ---- Run flow --------------------------------------------------------------
// How long a run waits for another run on the same game to finish.
inline constexpr unsigned RunLockWaitMilliseconds = 3000;
// The whole run; returns the exit status (0, or -1 which the system sees as 255).
int NavrankMain(int argc, char** argv);
// 1 when the run may go on, 0 after a reported command-line error or when
// another run kept the game directory locked (LockGameDirectory) for the whole
// wait. Ends the process with status 0 for -h, -H, -? and -v.
int ParseOptions(int argc, char** argv);
void ShowUsage();
void ShowVersion();
// Creates NAVRANK.LOG in the game directory and makes it the kit's LogFile.
int OpenToolLog();
// Every end the program chooses goes through here: the report file, the
// console and the log are flushed and closed (the files cut at the length
// written), the game directory's lock is released, and a failed write turns
// `status` into -1 after its message.
int FinishRun(int status);
