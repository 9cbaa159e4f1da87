// Runs the emulated DOS for a test: started with the given drives, environment and current
// folder, stopped (every file closed) at the end; plus small helpers for DOS calls in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

/// The bytes of a Text, as a string.
template <std::uint32_t Capacity>
std::string StringOf(const Text<Capacity>& Source) {
  return std::string(Source.Bytes, Source.Length);
}

}  // namespace test_support
