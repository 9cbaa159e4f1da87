// The count of the program's file changes and the step fault that tests inject into them:
// the process killed at a chosen change (a crash), a signal raised there, or changes that fail.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/host/dosapi/state.h"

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

void EndProcessNow() {
  kill(getpid(), SIGKILL);
  _exit(137);  // never reached: SIGKILL cannot be caught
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

}  // namespace host
