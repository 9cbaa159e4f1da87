// The rest of DOS that the program uses: the version and the exit statuses of a run, the
// environment, the system date and time as texts, the error report (the stop that ends the
// run, and lines that do not), what the machine knows of a drive beyond DOS, the hold on
// stop requests while the message base changes, and the turn of runs in one working folder.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// The program's version as it shows it: "1.05" followed by the byte E1h.
constexpr const char* VersionText = "1.05\xE1";

/// Exit statuses of a run, which the process gives back to the system.
namespace ExitStatus {
constexpr int Posted = 0;
constexpr int NoHomeDir = 1;
constexpr int Stopped = 2;
constexpr int BadDriveTable = 3;
}  // namespace ExitStatus

/// Longest path, in bytes, that the program forms.
constexpr uint32_t MaxPathLength = 512;
using PathText = Text<MaxPathLength>;

/// What ReadEnvironment found.
enum class EnvironmentValue : uint8_t { NotSet, Found, TooLong };

/// The value of an environment variable, byte for byte. TooLong when it does not fit a
/// PathText: Value then holds as much of it as fits.
EnvironmentValue ReadEnvironment(ByteView Name, PathText& Value);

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

/// The error report line of a file error that does not end the run. The host shows it once
/// the screen is handed back (before the report of a stop, or when the run ends); DOS
/// writes it at once.
void ReportFileError(const FileError& Error);

/// What the machine knows of a drive beyond DOS: the folder behind it on the host ("/srv/bbs";
/// empty on DOS, and for a letter that has none), and why a drive it has was left out of the
/// survey ("did not answer within 5 s", "is not mounted"; empty when it was not, and on DOS).
struct DriveOrigin {
  PathText Folder;
  Text<64> LeftOut;
};
void DescribeDrive(char Letter, DriveOrigin& Origin);

/// A line for standard error that is no file error (a warning): the host writes it once the
/// screen is handed back, DOS at once.
void ReportNotice(ByteView Line);

/// A file error that leaves the run's work done (a posted report whose file could not be
/// deleted). The host keeps a warning line ("kalmex: warning: Access denied: kalmex.rpt"),
/// shown once the screen is handed back, and the run goes on to its end and its status;
/// DOS stops the run here, as on any file error.
void WarnOfFileError(const FileError& Error);

/// Around a change of the message base: a request to end the run (a signal on the host)
/// that comes in between takes effect at ReleaseStopRequests, which then does not return;
/// one made before stops the run at HoldStopRequests. A stop on a file error ends the hold.
/// The host waits so for at most 2 s after the signal, then ends the process and leaves the
/// journal to the next run.
void HoldStopRequests();
void ReleaseStopRequests();

/// Stops the run, before it makes anything, when the message area named AreaDir has no
/// GTMSGS folder or does not answer. On DOS the posting finds a missing folder when it makes
/// the message file.
void CheckMessageArea(ByteView AreaDir);

/// Runs of the program in one working folder take turns: TakeWorkingFolderTurn waits while
/// another run holds the turn, EndWorkingFolderTurn gives it back (so does the end of a run).
void TakeWorkingFolderTurn();
void EndWorkingFolderTurn();
