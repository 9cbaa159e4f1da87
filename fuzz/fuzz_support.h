// What the fuzz targets share: one simulated PC for the whole process, its drive C on a
// temporary host folder, and a way to write a file there byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace fuzz_support {

/// Starts the simulated PC on first use; gives the host folder of its drive C.
const std::string& DriveFolder();
/// Writes Bytes to Name inside the drive C folder, replacing what was there.
void WriteDriveFile(const std::string& Name, std::string_view Bytes);
/// Ends the process with a message when a check fails (the fuzzer records the input).
[[noreturn]] void Fail(const std::string& What);

}  // namespace fuzz_support
