// The environment, the system date and time texts and the stop on a file error, for the host.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/dosapi/state.h"
#include "platform/host/pc/machine.h"
#include "platform/system.h"

bool ReadEnvironment(ByteView Name, PathText& Value) {
  const std::string Key(Name.Data, Name.Length);
  std::string Found;
  {
    auto Guard = host::dos_state::DosLockGuard();
    const auto& Given = host::dos_state::State().Options.Environment;
    if (Given) {
      const auto Entry = Given->find(Key);
      if (Entry == Given->end()) {
        return false;
      }
      Found = Entry->second;
    } else {
      const char* Variable =
          Key.find('\0') == std::string::npos ? std::getenv(Key.c_str()) : nullptr;
      if (Variable == nullptr) {
        return false;
      }
      Found = Variable;
    }
  }
  if (Found.size() > MaxPathLength) {
    return false;
  }
  Assign(Value, ByteView{Found.data(), static_cast<uint32_t>(Found.size())});
  return true;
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
  const ByteView Reason = DosErrorText(Error.Code);
  std::string Report = "kalmex: ";
  Report.append(Reason.Data, Reason.Length);
  Report += ": ";
  const std::string_view DosPath(Error.Path.Bytes, Error.Path.Length);
  Report.append(DosPath);
  // Then the host file, unless the stop names no file of the host or the path says it all.
  if (Error.Code != DosError::NoMessageArea) {
    const std::string HostFile = host::DescribeHostFile(DosPath);
    if (!HostFile.empty() && HostFile != DosPath) {
      Report += " (";
      Report += HostFile;
      Report += ')';
    }
  }
  throw host::Stopped{Report};
}
