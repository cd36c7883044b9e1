// Steps of a run that the test hands to a running program once the logs
// show that what comes before them is done: the program runs the console
// file ctl.cfg of its user folder every second, and the test writes into it
// the name of the next step. Each step runs once, however often the file
// is read: its alias runs the step's own file stepN.cfg and then makes
// itself an empty echo.
#pragma once

#include <string>
#include <vector>

#include "kv_test.h"

// The -command lines that define steps 1 to count and read ctl.cfg every
// 35 tics from then on (an empty ctl.cfg is written into the folder first).
std::vector<std::string> StepLines(const TempDir& user, int count);

// Writes the console lines of step n into stepN.cfg, then names the step in
// ctl.cfg (each file written whole, then renamed into place).
void RunStep(const TempDir& user, int n, const std::vector<std::string>& lines);

// Waits (bounded) until the file holds the text at least `times` times.
bool WaitForCount(const std::string& path, const std::string& text, int times, int seconds);
