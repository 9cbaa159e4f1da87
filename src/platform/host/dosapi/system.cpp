// The environment, the system date and time texts, the error report (the stop on a file
// error, and the lines kept for main), what a drive's folder is, notices for standard error
// and the hold on stop requests, for the host.
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/dosapi/state.h"
#include "platform/host/pc/machine.h"
#include "platform/system.h"

EnvironmentValue ReadEnvironment(ByteView Name, PathText& Value) {
  const std::string Key(Name.Data, Name.Length);
  std::string Found;
  {
    auto Guard = host::dos_state::DosLockGuard();
    const auto& Given = host::dos_state::State().Options.Environment;
    if (Given) {
      const auto Entry = Given->find(Key);
      if (Entry == Given->end()) {
        return EnvironmentValue::NotSet;
      }
      Found = Entry->second;
    } else {
      const char* Variable =
          Key.find('\0') == std::string::npos ? std::getenv(Key.c_str()) : nullptr;
      if (Variable == nullptr) {
        return EnvironmentValue::NotSet;
      }
      Found = Variable;
    }
  }
  Assign(Value, ByteView{Found.data(), static_cast<uint32_t>(Found.size())});
  return Found.size() > MaxPathLength ? EnvironmentValue::TooLong : EnvironmentValue::Found;
}

namespace {

// Three zero-filled numbers with a separator between each, as "03-07-1995" or "09:05:03".
template <uint32_t Capacity>
void FormatThree(Text<Capacity>& Target, int First, int Second, int Third, char Separator,
                 uint32_t ThirdWidth) {
  Clear(Target);
  AppendZeroPadded(Target, static_cast<uint32_t>(First), 2);
  Append(Target, Separator);
  AppendZeroPadded(Target, static_cast<uint32_t>(Second), 2);
  Append(Target, Separator);
  AppendZeroPadded(Target, static_cast<uint32_t>(Third), ThirdWidth);
}

// "kalmex: File not found: C:\GT\gt.cnf", the path as the program formed it, and the host
// file behind it, unless the error names no file of the host or the path says it all.
host::ErrorLine ErrorLineOf(const FileError& Error) {
  const ByteView Reason = DosErrorText(Error.Code);
  host::ErrorLine Line;
  Line.Report = "kalmex: ";
  Line.Report.append(Reason.Data, Reason.Length);
  Line.Report += ": ";
  const std::string_view DosPath(Error.Path.Bytes, Error.Path.Length);
  Line.Report.append(DosPath);
  if (Error.Code != DosError::NoMessageArea) {
    std::string HostFile = host::DescribeHostFile(DosPath);
    if (HostFile != DosPath) {
      Line.HostNote = std::move(HostFile);
    }
  }
  if (Error.Code == DosError::LockViolation) {
    // A lock that stayed held for the whole deadline is another run's.
    auto Guard = host::dos_state::DosLockGuard();
    const host::dos_state::DosState& State = host::dos_state::State();
    if (!State.LockHeldElsewhere.empty()) {
      Line.HostNote = State.LockHeldElsewhere + ": another run holds its lock for longer than " +
                      host::DeadlineText(State.Options.DriveDeadline);
    }
  }
  return Line;
}

// Keeps a line for main, which shows it once the screen is handed back.
void KeepErrorLine(host::ErrorLine Line) {
  auto Guard = host::dos_state::DosLockGuard();
  host::dos_state::State().ErrorLines.push_back(std::move(Line));
}

}  // namespace

void ReadSystemDateText(Text<10>& Date) {
  const host::LocalDateTime Now = host::CurrentDateTime();
  FormatThree(Date, Now.Month, Now.Day, Now.Year, '-', 4);
}

void ReadSystemTimeText(Text<8>& Time) {
  const host::LocalDateTime Now = host::CurrentDateTime();
  FormatThree(Time, Now.Hour, Now.Minute, Now.Second, ':', 2);
}

void StopOnFileError(const FileError& Error) {
  host::RestoreOriginalVectors();
  host::DropStopHold();
  throw host::Stopped{ErrorLineOf(Error)};
}

void ReportFileError(const FileError& Error) {
  KeepErrorLine(ErrorLineOf(Error));
}

void WarnOfFileError(const FileError& Error) {
  host::ErrorLine Line = ErrorLineOf(Error);
  constexpr std::string_view Lead = "kalmex: ";
  Line.Report.insert(Lead.size(), "warning: ");
  KeepErrorLine(std::move(Line));
}

std::vector<host::ErrorLine> host::TakeErrorLines() {
  auto Guard = host::dos_state::DosLockGuard();
  return std::exchange(host::dos_state::State().ErrorLines, {});
}

void HoldStopRequests() {
  host::HoldStops();
}

void ReleaseStopRequests() {
  host::ReleaseStops();
}

void DescribeDrive(char Letter, DriveOrigin& Origin) {
  Clear(Origin.Folder);
  Clear(Origin.LeftOut);
  auto Guard = host::dos_state::DosLockGuard();
  const host::dos_state::DosState& State = host::dos_state::State();
  const host::DriveMapping* Drive = host::dos_state::FindDrive(State, Letter);
  if (Drive == nullptr) {
    return;
  }
  // Control bytes of a host folder never reach the message.
  const std::string Folder = host::PrintableText(Drive->HostPath);
  Assign(Origin.Folder, ByteView{Folder.data(), static_cast<uint32_t>(Folder.size())});
  // Why the drive has no row: it did not answer, or its pinned folder is not mounted tonight
  // or cannot be read.
  std::string Reason;
  if (!Drive->NotReady.empty()) {
    Reason = host::PrintableText(Drive->NotReady);
  } else if (!Drive->Answering) {
    Reason = "did not answer within " + host::DeadlineText(State.Options.DriveDeadline);
  }
  Assign(Origin.LeftOut, ByteView{Reason.data(), static_cast<uint32_t>(Reason.size())});
}

void ReportNotice(ByteView Line) {
  std::string Shown = host::PrintableText(std::string_view(Line.Data, Line.Length));
  auto Guard = host::dos_state::DosLockGuard();
  host::dos_state::State().Notices.push_back(std::move(Shown));
}
