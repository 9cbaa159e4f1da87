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

/// A descriptor of the display's own for writing to the terminal behind Fd, whose writes never
/// wait (O_NONBLOCK on an open of its own: Fd's open file is shared with the shell and the
/// programs around, whose writes must keep waiting). -1 when Fd is no terminal or it cannot
/// be opened again.
int OpenTerminalWithoutWaiting(int Fd);

/// When standard error is the terminal behind Fd, points it at an open of that terminal of its
/// own whose writes never wait (for a terminal the display has given up: the lines the run
/// writes at its end then cannot hold it).
void KeepStandardErrorFromWaitingOn(int Fd);

/// Keeps what RestoreTerminalFromSignal needs: the descriptor, the mode to put back and the
/// sequences that reset the terminal (too long ones are cut). Replaces what was kept before.
void KeepTerminalForEmergency(int Fd, const termios& Mode, const std::string& ResetSequences);

/// Forgets the kept terminal (before its descriptor closes).
void ForgetTerminalForEmergency();

/// Async-signal-safe, and takes no lock: writes the kept reset sequences without waiting for
/// a terminal that takes nothing (at most a few milliseconds) and puts the kept mode back,
/// once.
void RestoreTerminalFromSignal();

/// True once RestoreTerminalFromSignal has begun: the display then writes nothing more.
bool TerminalRestoredFromSignal();

}  // namespace host
