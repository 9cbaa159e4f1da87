// Runs the emulated DOS for a test: started with the given drives, environment and current
// folder, stopped (every file closed) at the end; plus small helpers for DOS calls in tests
// and the report file held open for a posting, as the run holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/text.h"

namespace test_support {

/// While it lives, the emulated DOS runs with Options (without the simulated PC around it).
class DosSession {
 public:
  explicit DosSession(host::DosOptions Options) { host::StartDos(Options); }
  ~DosSession() { host::StopDos(); }
  DosSession(const DosSession&) = delete;
  DosSession& operator=(const DosSession&) = delete;
};

/// A drive of the table.
inline host::DriveMapping MakeDrive(char Letter, std::string HostPath,
                                    host::DriveKind Kind = host::DriveKind::FixedDisk) {
  host::DriveMapping Drive;
  Drive.Letter = Letter;
  Drive.HostPath = std::move(HostPath);
  Drive.Kind = Kind;
  return Drive;
}

/// A view of the bytes of a string, for the DOS file API.
inline ByteView BytesOf(std::string_view Text) {
  return ByteView{Text.data(), static_cast<std::uint32_t>(Text.size())};
}

/// The current folder's kalmex.rpt held open for reading while it lives, as the run holds
/// its report open while it posts. Without such a file Handle is open for nothing, so that
/// a posting fails on it as on a report that cannot be read.
class HeldReport {
 public:
  HeldReport() {
    if (DosOpen(BytesOf("kalmex.rpt"), OpenAccess::Read, Handle) != DosError::None) {
      Handle = NotOpen;
    }
  }
  ~HeldReport() {
    if (Handle != NotOpen) {
      DosClose(Handle);
    }
  }
  HeldReport(const HeldReport&) = delete;
  HeldReport& operator=(const HeldReport&) = delete;

  static constexpr FileHandle NotOpen = 0xFFFF;
  FileHandle Handle = NotOpen;
};

/// The bytes of a Text, as a string.
template <std::uint32_t Capacity>
std::string StringOf(const Text<Capacity>& Source) {
  return std::string(Source.Bytes, Source.Length);
}

}  // namespace test_support
