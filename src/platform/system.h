// The rest of DOS that the program uses: the environment, the system date and time as
// texts, and the stop that ends the run with the error report.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// Longest path, in bytes, that the program forms.
constexpr uint32_t MaxPathLength = 512;
using PathText = Text<MaxPathLength>;

/// The value of an environment variable, byte for byte; false when it is not set or does
/// not fit a PathText.
bool ReadEnvironment(ByteView Name, PathText& Value);

/// The system date as "mm-dd-yyyy" and the time of day as "hh:mm:ss" (24-hour), zero-filled.
void ReadSystemDateText(Text<10>& Date);
void ReadSystemTimeText(Text<8>& Time);

/// A failed file operation: the DOS error code and the path as the program formed it.
struct FileError {
  uint16_t Code = 0;
  PathText Path;
};

/// Ends the run with the error report for a file error ("kalmex: File not found: C:\GT\gt.cnf"):
/// the clock's timer hook is removed and the screen handed back first. Never returns.
[[noreturn]] void StopOnFileError(const FileError& Error);
