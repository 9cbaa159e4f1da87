// The faults that tests inject into the emulated DOS built with its test hooks: a full disk,
// a fault at a chosen file change, and a folder whose host calls never answer. Test-only:
// the shipped program has none of them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/dosapi/test_hooks.h"

namespace host {

/// After Bytes more bytes have been added to files whose host name ends with NameSuffix (any
/// file when empty), every write that would make such a file longer comes out short, as on
/// a full disk. Overwriting bytes a file already has still works, as it does on a full disk.
/// StartDos clears it too.
void InjectDiskFull(std::string NameSuffix, std::uint64_t Bytes);

/// Strikes the program's file changes as Fault says (see FileStepFault).
void InjectFileStepFault(const FileStepFault& Fault);
/// File changes counted since StartDos, ClearInjectedFaults or the last injection.
std::uint32_t FileStepsTaken();
/// Clears both faults and the count of file changes.
void ClearInjectedFaults();

/// From now on every host call made on a path within Folder blocks, as on a file system
/// whose server has stopped, until ReleaseStalledHostCalls.
void StallHostCallsUnder(std::string Folder);
/// The same for the calls on Folder itself alone (its file system's figures), not on the
/// files in it: a drive that answers its probe, then not its measurements.
void StallHostCallsOn(std::string Folder);
/// Lets the blocked calls go on and ends the stall.
void ReleaseStalledHostCalls();

}  // namespace host
