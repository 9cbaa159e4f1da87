// `kalmex --forecast`: the drive table with each drive's samples in the history, its rate
// and the days until it is full, as tonight's run would post them. Host-only.
#pragma once

#include <cstdio>

namespace host {

/// Surveys the drives, reads the history file of the board that GTPATH names and prints
/// the file's name, each drive's line as the message would show it and the samples behind
/// it (tonight's figures last). Writes no file and posts nothing. Gives the exit status: 0,
/// 1 when GTPATH is not set, 3 when KALMEX_DRIVES is invalid.
int PrintForecast(std::FILE* Out, std::FILE* Err);

}  // namespace host
