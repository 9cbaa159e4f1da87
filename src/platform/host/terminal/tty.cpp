// Choosing the display's terminal, opening it for writes that never wait, and restoring it
// from a signal handler.
#include "platform/host/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host {

namespace {

// How long the reset sequences written from a signal wait for a terminal that takes
// nothing: the process is about to end.
constexpr int EmergencyWaitMs = 50;

// What a signal handler reads. Written only while Kept is false, published by storing true.
struct EmergencyState {
  std::atomic<bool> Kept{false};
  std::atomic<bool> Restoring{false};
  int Fd = -1;
  termios Mode{};
  char Sequences[256] = {};
  std::size_t Length = 0;
};

EmergencyState Emergency;

long MonotonicMs() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<long>(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

// Async-signal-safe: as much as the terminal takes within EmergencyWaitMs, without waiting in
// a write. A descriptor that would wait gets O_NONBLOCK for these writes alone.
void WriteWithoutWaiting(int Fd, const char* Bytes, std::size_t Length) {
  const int Flags = fcntl(Fd, F_GETFL);
  if (Flags < 0 || ((Flags & O_NONBLOCK) == 0 && fcntl(Fd, F_SETFL, Flags | O_NONBLOCK) != 0)) {
    return;
  }
  const long Until = MonotonicMs() + EmergencyWaitMs;
  while (Length > 0) {
    const ssize_t Written = write(Fd, Bytes, Length);
    if (Written > 0) {
      Bytes += Written;
      Length -= static_cast<std::size_t>(Written);
      continue;
    }
    const long Left = Until - MonotonicMs();
    if (Written == 0 || (errno != EAGAIN && errno != EINTR) || Left <= 0) {
      break;
    }
    pollfd Room{Fd, POLLOUT, 0};
    if (poll(&Room, 1, static_cast<int>(Left)) < 0 && errno != EINTR) {
      break;
    }
  }
  if ((Flags & O_NONBLOCK) == 0) {
    fcntl(Fd, F_SETFL, Flags);
  }
}

// True when both descriptors are the same terminal, also where one is /dev/tty.
bool SameTerminal(int First, int Second) {
  unsigned int FirstDevice = 0;
  unsigned int SecondDevice = 0;
  if (ioctl(First, TIOCGDEV, &FirstDevice) == 0 && ioctl(Second, TIOCGDEV, &SecondDevice) == 0) {
    return FirstDevice == SecondDevice;
  }
  struct stat FirstStatus {};
  struct stat SecondStatus {};
  return fstat(First, &FirstStatus) == 0 && fstat(Second, &SecondStatus) == 0 &&
         S_ISCHR(FirstStatus.st_mode) && FirstStatus.st_rdev == SecondStatus.st_rdev;
}

}  // namespace

bool ChooseTerminal(TerminalChoice& Choice) {
  const char* Term = std::getenv("TERM");
  if (Term == nullptr || *Term == '\0') {
    return false;
  }
  Choice = TerminalChoice{};
  Choice.Term = Term;
  if (isatty(STDOUT_FILENO) != 0) {
    Choice.OutputFd = STDOUT_FILENO;
    // With input redirected from a file, the output descriptor serves for both directions.
    Choice.InputFd = isatty(STDIN_FILENO) != 0 ? STDIN_FILENO : STDOUT_FILENO;
    return true;
  }
  // Reached when standard output is redirected. O_NOCTTY keeps the open from changing the
  // controlling terminal, and O_CLOEXEC keeps the descriptor out of programs started later.
  const int Fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) {
    return false;
  }
  Choice.InputFd = Fd;
  Choice.OutputFd = Fd;
  Choice.Owned = true;
  return true;
}

int OpenTerminalWithoutWaiting(int Fd) {
  struct stat Given {};
  if (isatty(Fd) == 0 || fstat(Fd, &Given) != 0) {
    return -1;
  }
  const std::string Link = "/proc/self/fd/" + std::to_string(Fd);
  const int Own = open(Link.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Own < 0) {
    return -1;
  }
  struct stat Opened {};
  if (fstat(Own, &Opened) != 0 || Opened.st_dev != Given.st_dev || Opened.st_ino != Given.st_ino ||
      Opened.st_rdev != Given.st_rdev) {
    close(Own);
    return -1;
  }
  return Own;
}

void KeepStandardErrorFromWaitingOn(int Fd) {
  if (isatty(STDERR_FILENO) == 0 || isatty(Fd) == 0 || !SameTerminal(STDERR_FILENO, Fd)) {
    return;
  }
  const int Own = OpenTerminalWithoutWaiting(STDERR_FILENO);
  if (Own >= 0) {
    dup2(Own, STDERR_FILENO);
    close(Own);
  }
}

void KeepTerminalForEmergency(int Fd, const termios& Mode, const std::string& ResetSequences) {
  Emergency.Kept.store(false);
  Emergency.Restoring.store(false);
  Emergency.Fd = Fd;
  Emergency.Mode = Mode;
  Emergency.Length = std::min(ResetSequences.size(), sizeof Emergency.Sequences);
  std::memcpy(Emergency.Sequences, ResetSequences.data(), Emergency.Length);
  Emergency.Kept.store(true);
}

void ForgetTerminalForEmergency() {
  Emergency.Kept.store(false);
}

void RestoreTerminalFromSignal() {
  if (!Emergency.Kept.exchange(false)) {
    return;
  }
  Emergency.Restoring.store(true);
  const int SavedErrno = errno;
  WriteWithoutWaiting(Emergency.Fd, Emergency.Sequences, Emergency.Length);
  // At once: waiting for the output to drain could wait for ever.
  tcsetattr(Emergency.Fd, TCSANOW, &Emergency.Mode);
  errno = SavedErrno;
}

bool TerminalRestoredFromSignal() {
  return Emergency.Restoring.load();
}

}  // namespace host
