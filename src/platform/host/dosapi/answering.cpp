// Drives that do not answer: what a host call that missed its deadline comes to, the drive
// then marked not answering for the rest of the run, its one line for standard error, and
// the free-space call made within the deadline.
#include <sys/statvfs.h>

#include <utility>

#include "platform/dosfile.h"
#include "platform/host/dosapi/state.h"
#include "platform/host/pc/machine.h"

namespace host {

std::string DriveNotAnsweringNotice(const DriveMapping& Drive, std::chrono::milliseconds Deadline) {
  const std::string Why =
      Drive.NotReady.empty() ? "did not answer within " + DeadlineText(Deadline) : Drive.NotReady;
  return "kalmex: " + std::string(1, Drive.Letter) + ": (" + PrintableText(Drive.HostPath) + ") " +
         Why + "; left out of the report";
}

bool DriveAnswering(char Letter) {
  auto Guard = dos_state::DosLockGuard();
  const DriveMapping* Drive = dos_state::FindDrive(dos_state::State(), Letter);
  return Drive != nullptr && Drive->Answering;
}

std::vector<std::string> TakeDosNotices() {
  auto Guard = dos_state::DosLockGuard();
  return std::exchange(dos_state::State().Notices, {});
}

namespace dos_state {

std::uint16_t EndOfDriveCall(DosState& State, const DriveMapping* Drive, HostCallEnd End) {
  if (End == HostCallEnd::Answered) {
    return DosError::None;
  }
  if (End == HostCallEnd::StopAsked) {
    throw Interrupted{StopRequested()};
  }
  for (DriveMapping& Each : State.Options.Drives) {
    if (&Each == Drive && Each.Answering) {
      Each.Answering = false;
      State.Notices.push_back(DriveNotAnsweringNotice(Each, State.Options.DriveDeadline));
    }
  }
  return DosError::DriveNotReady;
}

std::uint16_t StatDriveFileSystem(DosState& State, const DriveMapping& Drive,
                                  struct statvfs& FileSystem) {
  struct Answer {
    bool Done = false;
    struct statvfs Figures {};
  };
  Answer Got;
  const std::string Folder = Drive.HostPath;
  const std::uint16_t Reached = CallOnDrive<Answer>(
      State, &Drive, Folder,
      [Folder] {
        Answer Result;
        Result.Done = statvfs(Folder.c_str(), &Result.Figures) == 0;
        return Result;
      },
      Got);
  if (Reached != DosError::None || !Got.Done) {
    return DosError::DriveNotReady;
  }
  FileSystem = Got.Figures;
  return DosError::None;
}

}  // namespace dos_state
}  // namespace host
