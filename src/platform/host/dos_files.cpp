// The DOS file API over host files (first version: every call refused).
#include "platform/dosfile.h"
#include "platform/host/dos_services.h"

// Answers the file calls with fixed codes and keeps no state: calls that take a path give
// InvalidFunction, calls that take a handle give InvalidHandle. As DosOpen's code is not
// FileNotFound, OpenOrCreate returns it at once, and OpenAppendFile reports it instead of taking
// the file for a missing one.
uint16_t DosOpen(ByteView, OpenAccess, FileHandle&) { return DosError::InvalidFunction; }
uint16_t DosCreate(ByteView, FileHandle&) { return DosError::InvalidFunction; }
uint16_t DosRead(FileHandle, void*, uint16_t, uint16_t& Done) {
  Done = 0;
  return DosError::InvalidHandle;
}
uint16_t DosWrite(FileHandle, const void*, uint16_t, uint16_t& Done) {
  Done = 0;
  return DosError::InvalidHandle;
}
uint16_t DosSeek(FileHandle, int32_t, SeekOrigin, uint32_t& Position) {
  // FileSize passes its caller's size field here, so RecordFile.Size ends as 0 after this error.
  Position = 0;
  return DosError::InvalidHandle;
}
uint16_t DosTruncate(FileHandle) { return DosError::InvalidHandle; }
uint16_t DosCommit(FileHandle) { return DosError::InvalidHandle; }
uint16_t DosClose(FileHandle) { return DosError::InvalidHandle; }
uint16_t DosDelete(ByteView) { return DosError::InvalidFunction; }
uint16_t DosLock(FileHandle, uint32_t, uint32_t) { return DosError::InvalidHandle; }
uint16_t DosUnlock(FileHandle, uint32_t, uint32_t) { return DosError::InvalidHandle; }

namespace host {
bool ParseDriveTable(std::string_view, std::vector<DriveMapping>& Drives, std::string& Error) {
  // Clearing both outputs leaves no entry or message from an earlier call.
  Drives.clear();
  Error.clear();
  return true;
}
std::vector<DriveMapping> HostDriveTable() { return {}; }
std::string ResolveDosPath(std::string_view) { return {}; }
void InjectDiskFull(std::string, std::uint64_t) {}
void ClearInjectedFaults() {}
}  // namespace host
