// The faults that tests inject into the program's file changes: the count of changes and
// the step fault (the process killed at a chosen change, a signal raised there, or changes
// that fail), and the full disk that cuts writes short.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/host/dosapi/state.h"
#include "platform/host/testing/faults.h"

namespace host {

namespace dos_state {

namespace {

bool Pending(int Signal) {
  sigset_t Set;
  sigemptyset(&Set);
  return sigpending(&Set) == 0 && sigismember(&Set, Signal) == 1;
}

// Raises the signal and waits (a few seconds at most) until the signal thread has taken it
// and, for the first, asked for the stop; so that what follows sees it as a signal that
// came during the change.
void RaiseAndWait(int Signal) {
  const bool First = StopRequested() == 0;
  kill(getpid(), Signal);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((Pending(Signal) || (First && StopRequested() == 0)) &&
         std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace

std::uint16_t TakeFileStep(DosState& State, FileStep Step, bool& Torn) {
  Torn = false;
  const std::uint32_t Taken = ++State.StepsTaken;
  if (!State.StepFault) {
    return DosError::None;
  }
  const FileStepFault& Fault = *State.StepFault;
  const bool Strikes = Taken >= Fault.Step && Taken - Fault.Step < Fault.Count;
  if (Taken == Fault.Step && Fault.What == FileStepFault::Effect::Kill) {
    EndProcessNow();
  }
  if (Taken == Fault.Step && Fault.What == FileStepFault::Effect::TornKill) {
    if (Step != FileStep::Write) {
      EndProcessNow();
    }
    Torn = true;
  }
  if (Strikes && Fault.What == FileStepFault::Effect::Signal) {
    RaiseAndWait(Fault.Signal);
  }
  if (Strikes && Fault.What == FileStepFault::Effect::Fail) {
    return Fail(State, Fault.Code);
  }
  return DosError::None;
}

// How many of Count bytes a write may put down under an injected full disk: all that only
// overwrite the file, and what is left of the fault's allowance of new bytes.
std::size_t WritableBytes(DosState& State, const OpenFile& File, std::size_t Count) {
  if (!State.Fault || !File.HostPath.ends_with(State.Fault->NameSuffix)) {
    return Count;
  }
  struct stat Status {};
  const off_t Position = lseek(File.Descriptor, 0, SEEK_CUR);
  if (Position < 0 || fstat(File.Descriptor, &Status) != 0) {
    return Count;
  }
  const std::size_t Overwrite =
      Position < Status.st_size ? std::min<std::size_t>(Count, Status.st_size - Position) : 0;
  const std::size_t Added = std::min<std::uint64_t>(Count - Overwrite, State.Fault->Remaining);
  State.Fault->Remaining -= Added;
  return Overwrite + Added;
}

void EndProcessNow() {
  kill(getpid(), SIGKILL);
  _exit(137);  // never reached: SIGKILL cannot be caught
}

void ClearFileFaults(DosState& State) {
  State.Fault.reset();
  State.StepFault.reset();
  State.StepsTaken = 0;
}

}  // namespace dos_state

void InjectFileStepFault(const FileStepFault& Fault) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::State().StepFault = Fault;
  dos_state::State().StepsTaken = 0;
}

std::uint32_t FileStepsTaken() {
  auto Guard = dos_state::DosLockGuard();
  return dos_state::State().StepsTaken;
}

void InjectDiskFull(std::string NameSuffix, std::uint64_t Bytes) {
  auto Guard = dos_state::DosLockGuard();
  dos_state::State().Fault = dos_state::DiskFullFault{std::move(NameSuffix), Bytes};
}

void ClearInjectedFaults() {
  auto Guard = dos_state::DosLockGuard();
  dos_state::ClearFileFaults(dos_state::State());
}

}  // namespace host
