// The run's signal handling: a signal ignored at the start (nohup, a shell's background job)
// stays ignored, neither caught nor blocked nor taken, while the others are taken.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/display.h"
#include "support/child_process.h"

namespace {

bool IgnoredNow(int Signal) {
  struct sigaction Current {};
  return sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN;
}

bool BlockedNow(int Signal) {
  sigset_t Mask;
  return pthread_sigmask(SIG_BLOCK, nullptr, &Mask) == 0 && sigismember(&Mask, Signal) == 1;
}

// Waits a little for the signal thread to ask for a stop; the signal asked for, or 0.
int StopAskedWithin(std::chrono::milliseconds Wait) {
  const auto Until = std::chrono::steady_clock::now() + Wait;
  while (host::StopRequested() == 0 && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return host::StopRequested();
}

TEST(SignalHandling, ASignalIgnoredAtTheStartStaysIgnored) {
  struct Case {
    int Ignored;
    int Taken;  // a termination signal that is not ignored
  };
  const Case Cases[] = {
      {SIGHUP, SIGTERM}, {SIGINT, SIGHUP}, {SIGTERM, SIGINT}, {SIGTSTP, SIGTERM}, {SIGQUIT, SIGTERM},
  };
  enum Outcome { Kept = 0, Caught, Blocked, Taken, OtherNotTaken };
  for (const Case& Each : Cases) {
    SCOPED_TRACE("ignored " + std::string(strsignal(Each.Ignored)));
    const test_support::ChildEnd End = test_support::RunInChild([&] {
      signal(Each.Ignored, SIG_IGN);
      host::InstallCrashHandler();
      host::InstallSignalHandling();
      if (!IgnoredNow(Each.Ignored)) {
        return static_cast<int>(Caught);
      }
      if (BlockedNow(Each.Ignored)) {
        return static_cast<int>(Blocked);
      }
      kill(getpid(), Each.Ignored);
      if (StopAskedWithin(std::chrono::milliseconds(200)) != 0) {
        return static_cast<int>(Taken);
      }
      kill(getpid(), Each.Taken);
      return StopAskedWithin(std::chrono::seconds(1)) == Each.Taken ? static_cast<int>(Kept)
                                                                     : static_cast<int>(OtherNotTaken);
    });
    EXPECT_EQ(End.Signal, 0);
    EXPECT_EQ(End.ExitStatus, Kept) << "1: caught, 2: blocked, 3: taken, 4: "
                                    << strsignal(Each.Taken) << " not taken";
  }
}

}  // namespace
