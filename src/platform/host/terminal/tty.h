// The user's terminal as the display uses it: which one to open, and the state saved for a
// restore from a signal handler (its mode and reset sequences). Host-only.
#pragma once

#include <termios.h>

#include <string>

namespace host {

/// The terminal the display draws on.
struct TerminalChoice {
  int InputFd = -1;
  int OutputFd = -1;
  /// True when OutputFd (and InputFd, the same) was opened here and is to be closed.
  bool Owned = false;
  std::string Term;
};

/// Standard output when it is a terminal, otherwise /dev/tty when it opens; the TERM of the
/// environment. False when there is no terminal or TERM is unset or empty.
bool ChooseTerminal(TerminalChoice& Choice);

/// Keeps what RestoreTerminalFromSignal needs: the descriptor, the mode to put back and the
/// sequences that reset the terminal (too long ones are cut). Replaces what was kept before.
void KeepTerminalForEmergency(int Fd, const termios& Mode, const std::string& ResetSequences);

/// Forgets the kept terminal (before its descriptor closes).
void ForgetTerminalForEmergency();

/// Async-signal-safe: writes the kept reset sequences and puts the kept mode back, once.
void RestoreTerminalFromSignal();

}  // namespace host
