// What `kalmex --drives` shows of a drive table, apart from how it is measured: the drive
// rows with their figures or state, the mounts without a letter that the list names, the
// count of those it leaves to --all, and the KALMEX_DRIVES line that pins today's letters;
// written as the text table or as one JSON document. Host-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/dosapi/mounts.h"

namespace host {

/// How a drive of the list stands tonight.
enum class DriveState {
  Ready,        // measured: the figures hold
  NoMedium,     // a drive without a medium
  NotReady,     // answered, but gave no figures
  NotAnswering  // did not answer within the deadline
};

/// One drive row.
struct DriveListRow {
  char Letter = 'C';
  std::string Kind;    // "HDDSK", "CDROM" or "no medium"
  std::string Folder;  // the host folder, printable ("" for a drive without one)
  std::string Type;    // the file system type, printable ("" when unknown)
  DriveState State = DriveState::Ready;
  std::string Why;  // NotReady: why it was left out ("is not mounted"); "" when not known
  std::uint64_t Total = 0;  // bytes; Ready only
  std::uint64_t Used = 0;
  std::uint64_t Spare = 0;
  std::string Figures;  // Total, Used and Spare as the report prints them; Ready only
};

/// The whole list.
struct DriveListing {
  std::vector<DriveListRow> Drives;
  std::vector<UnletteredMount> Unlettered;  // the mounts without a letter the list names
  std::size_t HiddenPseudo = 0;             // left to --all: pseudo and memory file systems
  std::size_t HiddenImages = 0;             //   read-only images
  std::size_t HiddenOther = 0;              //   zero size, or not a folder
  std::string Pins;                         // the KALMEX_DRIVES value that pins the letters
  std::string DeadlineText;                 // "5 s": the wait a drive that did not answer had
};

/// Whether the default list names a mount without a letter: what a sysop may want to pin
/// (past Z:, cannot be read, duplicates, data mounted over, not listed) rather than pseudo
/// file systems (mounted over or not), images and other noise.
bool WorthPinning(const UnletteredMount& Mount);

/// The mounts of Map without a letter into Listing: all of them with All, else those worth
/// pinning and a count of the rest.
void ListUnlettered(const DriveMap& Map, bool All, DriveListing& Listing);

/// Used as a whole percentage of Total, rounded up (0 for a Total of 0).
unsigned UsePercent(std::uint64_t Used, std::uint64_t Total);

/// The text table: a head, a line per drive, a blank line, "Without a letter:" and a line
/// per mount named, the line that counts the rest (when any is left out), a blank line and
/// the KALMEX_DRIVES line.
std::string DriveListText(const DriveListing& Listing);

/// The same as one JSON document, with a line end.
std::string DriveListJson(const DriveListing& Listing);

/// Single-quoted for the shell and for a crontab line.
std::string ShellQuoted(const std::string& Value);

}  // namespace host
