// The run's signals: termination signals taken on a thread of their own, job-control stops,
// and the crash handler that puts the terminal back before the process dies.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// The fault signals: the kernel never lets a fault be ignored, so these are caught always.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

using Clock = std::chrono::steady_clock;

// How long the run has to end by itself after a termination signal (well within the two
// seconds it may take), before the signal thread ends the process.
constexpr std::chrono::milliseconds StopGrace{1500};
// How long a message base that changes may hold the end after the signal: the rest of the
// two seconds, less a margin for the exit. Past it the process ends all the same, and the
// next run puts the base back from its journal.
constexpr std::chrono::milliseconds StopLimit{1800};

// True when the signal's disposition is SIG_IGN: whoever started the run (nohup, a shell's
// background job) wants it ignored, and so it stays.
bool Ignored(int Signal) {
  struct sigaction Current {};
  return sigaction(Signal, nullptr, &Current) == 0 && (Current.sa_flags & SA_SIGINFO) == 0 &&
         Current.sa_handler == SIG_IGN;
}

bool IsFault(int Signal) {
  for (const int Fault : FaultSignals) {
    if (Fault == Signal) {
      return true;
    }
  }
  return false;
}

// The termination signals that are not ignored.
sigset_t TakenSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  for (const int Signal : TerminationSignals) {
    if (!Ignored(Signal)) {
      sigaddset(&Set, Signal);
    }
  }
  return Set;
}

bool IsEmpty(const sigset_t& Set) {
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    if (sigismember(&Set, Signal) == 1) {
      return false;
    }
  }
  return true;
}

// Never runs (every thread blocks the signals); being there instead of the default action,
// it keeps a signal that reached a thread by mistake from ending the process before the
// terminal is given back.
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

// Waits until Until for a further termination signal, which then takes Signal's place;
// true when one came.
bool TakeAnotherUntil(const sigset_t& Set, Clock::time_point Until, int& Signal) {
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::nanoseconds>(Until - Clock::now());
    if (Left.count() <= 0) {
      return false;
    }
    const timespec Wait{static_cast<time_t>(Left.count() / 1000000000),
                        static_cast<long>(Left.count() % 1000000000)};
    const int Next = sigtimedwait(&Set, nullptr, &Wait);
    if (Next > 0) {
      Signal = Next;
      return true;
    }
    if (Next < 0 && errno == EAGAIN) {
      return false;
    }
  }
}

void TakeSignals(sigset_t Set) {
  int Signal = 0;
  while (sigwait(&Set, &Signal) != 0) {
  }
  const Clock::time_point Asked = Clock::now();
  // The run ends at its next wait, or at once where it waits for a host call; main restores
  // the terminal and exits 128 + signal. A run still going after the grace, or asked twice,
  // is held where no wait comes (a host call stuck in the kernel, a terminal that takes
  // nothing): it ends here. While the message base changes, the posting may go on to be
  // whole or undone until StopLimit (it then ends the run itself); a second signal does not
  // cut that short. No posting can begin once the stop is asked for.
  RequestStop(Signal);
  TakeAnotherUntil(Set, Asked + StopGrace, Signal);
  constexpr std::chrono::milliseconds Look{10};
  while (StopsHeld() && Clock::now() < Asked + StopLimit) {
    int Further = 0;  // changes nothing now
    TakeAnotherUntil(Set, std::min(Asked + StopLimit, Clock::now() + Look), Further);
  }
  // Without any lock: the thread that holds one may be the one that is held.
  RestoreTerminalFromSignal();
  _exit(128 + Signal);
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
    // Signals ignored at the start are neither caught nor blocked: a blocked signal is kept
    // pending even while ignored, and would be taken.
    const sigset_t Set = TakenSignals();
    const bool FollowStops = !Ignored(SIGTSTP);
    struct sigaction Action {};
    Action.sa_handler = Placeholder;
    sigemptyset(&Action.sa_mask);
    sigset_t Blocked = Set;
    for (const int Signal : TerminationSignals) {
      if (sigismember(&Set, Signal) == 1) {
        sigaction(Signal, &Action, nullptr);
      }
    }
    if (FollowStops) {
      sigaction(SIGTSTP, &Action, nullptr);
      sigaddset(&Blocked, SIGTSTP);
    }
    pthread_sigmask(SIG_BLOCK, &Blocked, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (!IsEmpty(Set)) {
      std::thread(TakeSignals, Set).detach();
    }
    if (FollowStops) {
      sigset_t Stop;
      sigemptyset(&Stop);
      sigaddset(&Stop, SIGTSTP);
      std::thread(FollowJobControl, Stop).detach();
    }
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
      const int Signal = CrashSignals[Index];
      if (IsFault(Signal) || !Ignored(Signal)) {
        sigaction(Signal, &Action, &PreviousCrashActions[Index]);
      }
    }
  });
}

}  // namespace host
