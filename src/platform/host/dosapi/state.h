// The emulated DOS's own state, shared by its source files: the options it runs with, the
// open files with their locks, the extended error and the injected fault. Host-only.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dosapi/services.h"

namespace host::dos_state {

/// Handles 0 to 4 are the standard devices; files get 5 to 19, twenty in all as on DOS.
constexpr int FirstHandle = 5;
constexpr int MaxOpenFiles = 15;

/// A byte range locked through one handle.
struct HeldLock {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
};

/// One open file: its descriptor (-1 when the handle is free) and host path.
struct OpenFile {
  int Descriptor = -1;
  std::string HostPath;
  bool Writable = false;
  std::vector<HeldLock> Locks;
};

struct DiskFullFault {
  std::string NameSuffix;
  std::uint64_t Remaining = 0;
};

struct DosState {
  DosOptions Options;
  std::array<OpenFile, MaxOpenFiles> Files;
  ExtendedError LastError;
  std::optional<DiskFullFault> Fault;
};

/// The state; every access holds the lock that DosLockGuard takes.
DosState& State();
std::unique_lock<std::mutex> DosLockGuard();

/// Records a failed call's extended error and gives its code back (the lock is held).
std::uint16_t Fail(DosState& State, std::uint16_t Code);
/// The extended error that goes with a DOS error code.
ExtendedError ExtendedErrorFor(std::uint16_t Code);

/// A DOS path resolved to a host path: Error is 0, PathNotFound (unmapped letter, empty
/// path) or DriveNotReady (no medium); Drive is the drive it lies on, if any.
struct ResolvedPath {
  std::uint16_t Error = 0;
  std::string HostPath;
  const DriveMapping* Drive = nullptr;
};
ResolvedPath ResolvePath(const DosState& State, std::string_view DosPath);
/// The drive of a letter (either case), or nullptr.
const DriveMapping* FindDrive(const DosState& State, char Letter);
/// True when the folder that holds HostPath exists.
bool ParentFolderExists(const std::string& HostPath);

}  // namespace host::dos_state
