// The whole run of the program, from the run date to the closing screen.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// "1.05" followed by the byte E1h.
constexpr const char* VersionText = "1.05\xE1";

/// Exit statuses of a run.
namespace ExitStatus {
constexpr int Posted = 0;
constexpr int NoHomeDir = 1;
constexpr int Stopped = 2;
constexpr int BadDriveTable = 3;
}  // namespace ExitStatus

/// Runs the program once; gives Posted or NoHomeDir (a file error stops it on its own).
int RunProgram();
