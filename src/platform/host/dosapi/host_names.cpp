// The host file behind a DOS path as an error line names it (its names matched within the
// deadline), or the reason it has none.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/dosfile.h"
#include "platform/host/dosapi/deadline.h"
#include "platform/host/dosapi/state.h"

namespace host {

std::string DescribeHostFile(std::string_view DosPath) {
  auto Guard = dos_state::DosLockGuard();
  const dos_state::DosState& State = dos_state::State();
  const dos_state::PathPlan Plan = dos_state::PlanPath(State, DosPath);
  const std::string Deadline = DeadlineText(State.Options.DriveDeadline);
  if (Plan.Error == DosError::None) {
    // Names are matched on the host within the deadline; a path whose folder does not
    // answer is named as written, with the folder that did not answer.
    std::string Found;
    const std::string Written = dos_state::WrittenHostPath(Plan);
    if (CallWithDeadline<std::string>(
            Written, State.Options.DriveDeadline,
            [Plan] { return dos_state::WalkPath(Plan).HostPath; },
            Found) == HostCallEnd::Answered) {
      return Found;
    }
    return dos_state::FolderOf(Written) + " did not answer within " + Deadline;
  }
  if (Plan.Drive == nullptr && Plan.Error == DosError::DriveNotReady) {
    return dos_state::SilentFolderOf(State, dos_state::WrittenHostPath(Plan)) +
           " did not answer within " + Deadline;
  }
  // A path refused as it is (empty, or holding a control byte) has no host file to name.
  const bool HasLetter = DosPath.size() >= 2 && DosPath[1] == ':';
  const bool HasControlByte = std::any_of(DosPath.begin(), DosPath.end(), [](char Byte) {
    return static_cast<unsigned char>(Byte) < 0x20;
  });
  if (!HasLetter || HasControlByte) {
    return {};
  }
  // Else its letter has no drive, no medium, or a file system that did not answer.
  const char Letter =
      DosPath[0] >= 'a' && DosPath[0] <= 'z' ? static_cast<char>(DosPath[0] - 32) : DosPath[0];
  std::string Drive = "drive ";
  Drive += Letter;
  Drive += ':';
  if (Plan.Drive != nullptr && !Plan.Drive->NotReady.empty()) {
    return Drive + " " + Plan.Drive->HostPath + " " + Plan.Drive->NotReady;
  }
  if (Plan.Drive != nullptr && !Plan.Drive->Answering) {
    return Drive + " " + Plan.Drive->HostPath + " did not answer within " + Deadline;
  }
  if (Plan.Drive != nullptr) {
    return Drive + " has no medium";
  }
  if (State.Options.DrivesFromVariable) {
    return Drive + " is not in KALMEX_DRIVES";
  }
  std::string NoDrive = "no ";
  NoDrive += Drive;
  NoDrive += " on this host";
  return NoDrive;
}

}  // namespace host
