// The whole run of the program, from the run date to the closing screen.
#pragma once

#include <stdint.h>

#include "platform/system.h"

/// Runs the program once; gives Posted or NoHomeDir (a file error stops it on its own).
int RunProgram();
