// The run's signals: termination signals taken on a thread of their own, job-control stops,
// and the crash handler that puts the terminal back before the process dies.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/display.h"
#include "platform/host/terminal/tty.h"

namespace host {

namespace {

constexpr int TerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::size_t CrashSignalCount = sizeof CrashSignals / sizeof CrashSignals[0];

struct sigaction PreviousCrashActions[CrashSignalCount];

sigset_t TakenSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  for (const int Signal : TerminationSignals) {
    sigaddset(&Set, Signal);
  }
  sigaddset(&Set, SIGTSTP);
  return Set;
}

// Never runs (every thread blocks the signals); it only keeps curses from putting its own
// handlers in, which it does for signals left at their default action.
void Placeholder(int /*Signal*/) {}

// Ctrl-Z: gives the terminal back, stops, and takes the screen again once continued. The
// stop does not take effect the moment kill returns, so the display resumes only on the
// SIGCONT that ends it (SIGCONT is blocked in every thread and taken here).
void StopForJobControl() {
  sigset_t Continue;
  sigemptyset(&Continue);
  sigaddset(&Continue, SIGCONT);
  const timespec NoWait{};
  while (sigtimedwait(&Continue, nullptr, &NoWait) == SIGCONT) {
    // An earlier SIGCONT that ended no stop of ours.
  }
  PauseDisplay();
  kill(getpid(), SIGSTOP);
  int Signal = 0;
  while (sigwait(&Continue, &Signal) != 0) {
  }
  ResumeDisplay();
}

void TakeSignals(sigset_t Set) {
  bool StopAsked = false;
  for (;;) {
    int Signal = 0;
    if (sigwait(&Set, &Signal) != 0) {
      continue;
    }
    if (Signal == SIGTSTP) {
      StopForJobControl();
      continue;
    }
    if (!StopAsked) {
      // The run ends at its next wait; main restores the terminal and exits 128 + signal.
      StopAsked = true;
      RequestStop(Signal);
      continue;
    }
    // Asked twice: the run is not reaching a wait, so end it here.
    StopDisplay();
    _exit(128 + Signal);
  }
}

void OnCrash(int Signal) {
  RestoreTerminalFromSignal();
  for (std::size_t Index = 0; Index < CrashSignalCount; ++Index) {
    if (CrashSignals[Index] == Signal) {
      sigaction(Signal, &PreviousCrashActions[Index], nullptr);
    }
  }
  // Delivered with the previous action once this handler returns (the signal is blocked
  // until then); a fault would also recur on return.
  raise(Signal);
}

// A stack of its own for the crash handler, so that a stack overflow is caught too.
void GiveCrashHandlerAStack() {
  stack_t Current{};
  if (sigaltstack(nullptr, &Current) == 0 && (Current.ss_flags & SS_DISABLE) == 0) {
    return;
  }
  static char Stack[64 * 1024];
  stack_t Own{};
  Own.ss_sp = Stack;
  Own.ss_size = sizeof Stack;
  sigaltstack(&Own, nullptr);
}

}  // namespace

void InstallSignalHandling() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    const sigset_t Set = TakenSignals();
    struct sigaction Action {};
    Action.sa_handler = Placeholder;
    sigemptyset(&Action.sa_mask);
    for (const int Signal : TerminationSignals) {
      sigaction(Signal, &Action, nullptr);
    }
    sigaction(SIGTSTP, &Action, nullptr);
    sigset_t Blocked = Set;
    sigaddset(&Blocked, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &Blocked, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::thread(TakeSignals, Set).detach();
  });
}

void InstallCrashHandler() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    GiveCrashHandlerAStack();
    struct sigaction Action {};
    Action.sa_handler = OnCrash;
    Action.sa_flags = SA_ONSTACK;
    sigemptyset(&Action.sa_mask);
    for (std::size_t Index = 0; Index < CrashSignalCount; ++Index) {
      sigaction(CrashSignals[Index], &Action, &PreviousCrashActions[Index]);
    }
  });
}

}  // namespace host
