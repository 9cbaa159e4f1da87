// The drive table of a run as the process takes it (KALMEX_DRIVES or the automatic map),
// and `kalmex --drives`, which prints it for the sysop and does nothing else. Host-only.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/dosapi/mounts.h"

namespace host {

/// Takes the drive table of this run from KALMEX_DRIVES, or the automatic map when it is not
/// set. False, with the one line that names the fault on Err, when KALMEX_DRIVES is invalid.
bool TakeDriveSetup(std::FILE* Err, DriveSetup& Setup);

/// How `kalmex --drives` answers.
struct DriveListOptions {
  bool All = false;   // every mount without a letter, not only those worth pinning
  bool Json = false;  // one JSON document instead of the text table
};

/// Prints the drive table to Out: a line per letter (letter, kind, host folder, file system
/// type, Total, Used, Spare and Use%, or why there are none), the mounts without a letter
/// and why (those worth pinning and a count of the rest, or all of them), and one
/// KALMEX_DRIVES line that pins today's letters; as text or as JSON. Reads no board and shows
/// no screen. Gives the exit status: 0, or 3 when KALMEX_DRIVES is invalid.
int PrintDriveList(std::FILE* Out, std::FILE* Err, const DriveListOptions& Options);

/// Total, Used and Spare of a drive's free-space figures as the report prints them.
std::string UsageFigures(const DiskGeometry& Figures);

}  // namespace host
