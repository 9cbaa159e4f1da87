// The run's signals: termination signals taken on a thread of their own, job-control stops,
// and the crash handler that puts the terminal back before the process dies.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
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
  return Set;
}

sigset_t StopSignal() {
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, SIGTSTP);
  return Set;
}

// Never runs (every thread blocks the signals); it only keeps curses from putting its own
// handlers in, which it does for signals left at their default action.
void Placeholder(int /*Signal*/) {}

// Ctrl-Z: gives the terminal back, stops, and takes the screen again once continued. The
// SIGTSTP is seen while still pending (poll on a signalfd does not take it) and is left to
// stop the process by its default action; a SIGCONT that comes at any moment after it
// takes it back before it acts, or continues the stop it made, so no SIGCONT is missed.
void StopForJobControl(const sigset_t& Stop) {
  PauseDisplay();
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  struct sigaction Kept {};
  sigaction(SIGTSTP, &Default, &Kept);
  // The pending SIGTSTP, if no SIGCONT has taken it back, stops the process right here.
  pthread_sigmask(SIG_UNBLOCK, &Stop, nullptr);
  pthread_sigmask(SIG_BLOCK, &Stop, nullptr);
  sigaction(SIGTSTP, &Kept, nullptr);
  ResumeDisplay();
}

void FollowJobControl(sigset_t Stop) {
  const int Pending = signalfd(-1, &Stop, SFD_CLOEXEC);
  if (Pending < 0) {
    return;
  }
  for (;;) {
    pollfd Wait{Pending, POLLIN, 0};
    if (poll(&Wait, 1, -1) > 0) {
      StopForJobControl(Stop);
    }
  }
}

void TakeSignals(sigset_t Set) {
  bool StopAsked = false;
  for (;;) {
    int Signal = 0;
    if (sigwait(&Set, &Signal) != 0) {
      continue;
    }
    if (!StopAsked) {
      // The run ends at its next wait; main restores the terminal and exits 128 + signal.
      StopAsked = true;
      RequestStop(Signal);
      continue;
    }
    // Asked again while the message base changes: the first request waits for it to end.
    if (StopsHeld()) {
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
    const sigset_t Stop = StopSignal();
    struct sigaction Action {};
    Action.sa_handler = Placeholder;
    sigemptyset(&Action.sa_mask);
    for (const int Signal : TerminationSignals) {
      sigaction(Signal, &Action, nullptr);
    }
    sigaction(SIGTSTP, &Action, nullptr);
    sigset_t Blocked = Set;
    sigaddset(&Blocked, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &Blocked, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::thread(TakeSignals, Set).detach();
    std::thread(FollowJobControl, Stop).detach();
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
