// The environment, the system date and time texts, the error report (the stop on a file
// error, and the lines kept for main) and the hold on stop requests, for the host.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/dosfile.h"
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

// "kalmex: File not found: C:\GT\gt.cnf", the path as the program formed it.
std::string ErrorReport(const FileError& Error) {
  const ByteView Reason = DosErrorText(Error.Code);
  std::string Report = "kalmex: ";
  Report.append(Reason.Data, Reason.Length);
  Report += ": ";
  Report.append(Error.Path.Bytes, Error.Path.Length);
  return Report;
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
  throw host::Stopped{ErrorReport(Error)};
}

void ReportFileError(const FileError& Error) {
  auto Guard = host::dos_state::DosLockGuard();
  host::dos_state::State().ErrorLines.push_back(ErrorReport(Error));
}

std::vector<std::string> host::TakeErrorLines() {
  auto Guard = host::dos_state::DosLockGuard();
  return std::exchange(host::dos_state::State().ErrorLines, {});
}

void HoldStopRequests() {
  host::HoldStops();
}

void ReleaseStopRequests() {
  host::ReleaseStops();
}
