// The environment, the system date and time texts and the stop on a file error, for the host.
#include <cstdlib>
#include <string>

#include "platform/dosfile.h"
#include "platform/host/dos_state.h"
#include "platform/host/machine.h"
#include "platform/system.h"

// Gives the program its environment values, its date and time as fixed-width text, and its way out
// on a file error. Environment lookups go through the DOS state under its lock, while the clock
// texts are built from one reading each.
bool ReadEnvironment(ByteView Name, PathText& Value) {
  const std::string Key(Name.Data, Name.Length);
  std::string Found;
  {
    auto Guard = host::dos_state::DosLockGuard();
    const auto& Given = host::dos_state::State().Options.Environment;
    if (Given) {
      const auto Entry = Given->find(Key);
      // A given environment replaces the process's own: a name missing from it is not looked up
      // there.
      if (Entry == Given->end()) {
        return false;
      }
      Found = Entry->second;
    } else {
      // getenv stops at the first NUL, so a name holding one would match a shorter variable.
      const char* Variable =
          Key.find('\0') == std::string::npos ? std::getenv(Key.c_str()) : nullptr;
      if (Variable == nullptr) {
        return false;
      }
      Found = Variable;
    }
  }
  // An overlong value counts as not found and leaves Value untouched, rather than being cut to a
  // wrong path.
  if (Found.size() > MaxPathLength) {
    return false;
  }
  Assign(Value, ByteView{Found.data(), static_cast<uint32_t>(Found.size())});
  return true;
}

void ReadSystemDateText(Text<10>& Date) {
  const host::LocalDateTime Now = host::CurrentDateTime();
  Clear(Date);
  // 7 March 2024 becomes 03-07-2024, which fills the ten characters exactly.
  AppendZeroPadded(Date, Now.Month, 2);
  Append(Date, '-');
  AppendZeroPadded(Date, Now.Day, 2);
  Append(Date, '-');
  AppendZeroPadded(Date, Now.Year, 4);
}

void ReadSystemTimeText(Text<8>& Time) {
  const host::LocalDateTime Now = host::CurrentDateTime();
  Clear(Time);
  AppendZeroPadded(Time, Now.Hour, 2);
  Append(Time, ':');
  AppendZeroPadded(Time, Now.Minute, 2);
  Append(Time, ':');
  AppendZeroPadded(Time, Now.Second, 2);
}

void StopOnFileError(const FileError& Error) {
  host::RestoreOriginalVectors();
  const ByteView Reason = DosErrorText(Error.Code);
  std::string Report = "kalmex: ";
  Report.append(Reason.Data, Reason.Length);
  Report += ": ";
  Report.append(Error.Path.Bytes, Error.Path.Length);
  // Control leaves by this exception; code 2 on gt.cnf carries "kalmex: File not found: gt.cnf".
  throw host::Stopped{Report};
}
