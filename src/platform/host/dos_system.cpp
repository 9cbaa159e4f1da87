// The environment, the system date and time texts and the stop on a file error, for the host.
#include <cstdlib>
#include <string>

#include "platform/dosfile.h"
#include "platform/host/machine.h"
#include "platform/system.h"

bool ReadEnvironment(ByteView Name, PathText& Value) {
  std::string Key(Name.Data, Name.Length);
  const char* Found = std::getenv(Key.c_str());
  if (Found == nullptr) {
    return false;
  }
  Assign(Value, View(Found));
  return Value.Length == CStringLength(Found);
}

void ReadSystemDateText(Text<10>& Date) {
  host::LocalDateTime Now = host::CurrentDateTime();
  Clear(Date);
  AppendZeroPadded(Date, Now.Month, 2);
  Append(Date, '-');
  AppendZeroPadded(Date, Now.Day, 2);
  Append(Date, '-');
  AppendZeroPadded(Date, Now.Year, 4);
}

void ReadSystemTimeText(Text<8>& Time) {
  host::LocalDateTime Now = host::CurrentDateTime();
  Clear(Time);
  AppendZeroPadded(Time, Now.Hour, 2);
  Append(Time, ':');
  AppendZeroPadded(Time, Now.Minute, 2);
  Append(Time, ':');
  AppendZeroPadded(Time, Now.Second, 2);
}

void StopOnFileError(const FileError& Error) {
  host::RestoreOriginalVectors();
  ByteView Reason = DosErrorText(Error.Code);
  std::string Report = "kalmex: ";
  Report.append(Reason.Data, Reason.Length);
  Report += ": ";
  Report.append(Error.Path.Bytes, Error.Path.Length);
  throw host::Stopped{Report};
}
