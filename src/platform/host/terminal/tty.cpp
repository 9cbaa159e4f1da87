// Choosing the display's terminal and restoring it from a signal handler.
#include "platform/host/terminal/tty.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// What a signal handler reads. Written only while Kept is false, published by storing true.
struct EmergencyState {
  std::atomic<bool> Kept{false};
  int Fd = -1;
  termios Mode{};
  char Sequences[256] = {};
  std::size_t Length = 0;
};

EmergencyState Emergency;

// Calls nothing but write, so a signal handler can use it. A short write continues with the rest,
// an interrupted one is retried, and any other failure drops what is left.
void WriteAll(int Fd, const char* Bytes, std::size_t Length) {
  while (Length > 0) {
    const ssize_t Written = write(Fd, Bytes, Length);
    if (Written < 0 && errno == EINTR) {
      continue;
    }
    if (Written <= 0) {
      return;
    }
    Bytes += Written;
    Length -= static_cast<std::size_t>(Written);
  }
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

void KeepTerminalForEmergency(int Fd, const termios& Mode, const std::string& ResetSequences) {
  // Cleared first, so a signal arriving during the copy finds nothing kept rather than
  // half-written state.
  Emergency.Kept.store(false);
  Emergency.Fd = Fd;
  Emergency.Mode = Mode;
  // 300 bytes would be cut to 256; Length marks the end, as no terminator is stored.
  Emergency.Length = std::min(ResetSequences.size(), sizeof Emergency.Sequences);
  std::memcpy(Emergency.Sequences, ResetSequences.data(), Emergency.Length);
  Emergency.Kept.store(true);
}

void ForgetTerminalForEmergency() {
  Emergency.Kept.store(false);
}

void RestoreTerminalFromSignal() {
  // The exchange lets one caller through, so a second crash signal or thread returns at once.
  if (!Emergency.Kept.exchange(false)) {
    return;
  }
  // The interrupted code may be about to read errno, which both calls below can change.
  const int SavedErrno = errno;
  WriteAll(Emergency.Fd, Emergency.Sequences, Emergency.Length);
  tcsetattr(Emergency.Fd, TCSANOW, &Emergency.Mode);
  errno = SavedErrno;
}

}  // namespace host
