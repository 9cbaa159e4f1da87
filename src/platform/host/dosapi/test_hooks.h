// The points of the emulated DOS where the tests' faults strike: each file change, the room
// a write finds on the disk, each host call on a path. Only the DOS built for the tests
// (KALMEX_TEST_HOOKS, the kalmex_host_testing library) has them, defined in
// platform/host/testing; the shipped one gets empty inline stand-ins that leave no code and
// no symbol behind. Host-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace host {

/// A fault of the program's file changes (creates, writes, truncations, commits and
/// deletes), counted from 1 since StartDos, ClearInjectedFaults or the injection. At change
/// number Step: Kill ends the process before it (SIGKILL, as a crash); TornKill does the
/// same, but a write first puts down half its bytes. At changes Step to Step + Count - 1:
/// Signal raises Signal and waits until it is taken, then the change goes on; Fail makes
/// the change fail with Code, doing nothing.
struct FileStepFault {
  enum class Effect { Kill, TornKill, Signal, Fail };
  Effect What = Effect::Kill;
  std::uint32_t Step = 1;
  std::uint32_t Count = 1;
  int Signal = 0;
  std::uint16_t Code = 31;  // general failure
};

namespace dos_state {

struct DosState;
struct OpenFile;

/// A full disk for files whose host name ends with NameSuffix: Remaining more bytes fit.
struct DiskFullFault {
  std::string NameSuffix;
  std::uint64_t Remaining = 0;
};

/// The kinds of file change that the step fault counts.
enum class FileStep { Create, Write, Truncate, Commit, Delete };

}  // namespace dos_state

#if defined(KALMEX_TEST_HOOKS)

namespace host_call {
/// Blocks while Path lies in the folder that StallHostCallsUnder names.
void WaitWhileStalled(const std::string& Path);
}  // namespace host_call

namespace dos_state {
/// Counts one file change and lets an injected step fault strike it: gives 0 to go on, or
/// the DOS error the change fails with. Torn is set for a write that is to put down half its
/// bytes and then end the process (EndProcessNow). A kill ends the process here; a signal
/// is raised and taken before the change goes on. The lock is held.
std::uint16_t TakeFileStep(DosState& State, FileStep Step, bool& Torn);
/// How many of Count bytes a write to File may put down under an injected full disk: all
/// that only overwrite the file, and what is left of the fault's allowance of new bytes.
std::size_t WritableBytes(DosState& State, const OpenFile& File, std::size_t Count);
/// Ends the process at once, as a crash or a power cut would (SIGKILL).
[[noreturn]] void EndProcessNow();
/// Clears the injected faults and the count of file changes (StartDos does). The lock is held.
void ClearFileFaults(DosState& State);
}  // namespace dos_state

#else

// The shipped stand-ins, in a namespace of their own so that they are other functions than
// the hooks even where both builds meet (a test binary holds either DOS's users).
namespace host_call::shipped {
[[gnu::always_inline]] inline void WaitWhileStalled(const std::string& /*Path*/) {}
}  // namespace host_call::shipped

namespace dos_state::shipped {
[[gnu::always_inline]] inline std::uint16_t TakeFileStep(DosState& /*State*/, FileStep /*Step*/,
                                                         bool& Torn) {
  Torn = false;
  return 0;
}
[[gnu::always_inline]] inline std::size_t WritableBytes(DosState& /*State*/,
                                                        const OpenFile& /*File*/,
                                                        std::size_t Count) {
  return Count;
}
/// Never reached: no write is torn without the hooks.
[[noreturn, gnu::always_inline]] inline void EndProcessNow() {
  std::abort();
}
[[gnu::always_inline]] inline void ClearFileFaults(DosState& /*State*/) {}
}  // namespace dos_state::shipped

namespace host_call {
using shipped::WaitWhileStalled;
}  // namespace host_call

namespace dos_state {
using shipped::ClearFileFaults;
using shipped::EndProcessNow;
using shipped::TakeFileStep;
using shipped::WritableBytes;
}  // namespace dos_state

#endif

}  // namespace host
