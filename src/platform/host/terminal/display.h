// The emulated text screen shown on the user's terminal, in its terminfo sequences, from a
// thread of its own; the run's termination signals, and the crash handler that puts the
// terminal back. Host-only.
#pragma once

#include <cstdint>
#include <string>

namespace host {

/// Opens the controlling terminal (standard output when it is a terminal, otherwise /dev/tty)
/// and starts showing the emulated screen. False, with no display, when there is no terminal
/// or it cannot address the cursor (TERM unset, dumb or unknown); the run goes on without one.
bool StartDisplay();

/// Shows the emulated screen on a given terminal (tests: a pseudo-terminal). The descriptors
/// stay the caller's; the display works on duplicates. False as for StartDisplay.
bool StartDisplayOn(int InputFd, int OutputFd, const std::string& Term);

/// Draws the screen one last time, stops the display thread and restores the terminal
/// (cursor shown, attributes reset, the user's screen back). Idempotent; safe without a display.
/// Takes a second at most: a display thread still held in a write then is left behind and the
/// terminal restored without it.
void StopDisplay();

/// True between a successful StartDisplay(On) and StopDisplay.
bool DisplayRunning();

/// Waits until the display has shown the emulated screen as it is at the call (at once
/// without a display). Frames that find nothing changed send nothing to the terminal.
void RefreshDisplayNow();

/// Frames that sent output to the terminal since the display started.
std::uint64_t DisplayFramesSent();

/// For a job-control stop: gives the terminal back to the user until ResumeDisplay, which
/// redraws it. Safe without a display.
void PauseDisplay();
void ResumeDisplay();

/// Call in main before any thread starts: blocks SIGINT, SIGTERM and SIGHUP in every thread
/// and takes them on one thread, which calls RequestStop(signal); when the run has not ended
/// 1.5 s later, or a second one comes, it restores the terminal (without a lock) and ends the
/// process with 128 + signal; a message base that changes holds that until 1.8 s after the
/// signal at most. SIGTSTP pauses the display around the stop; SIGPIPE is ignored. A signal
/// ignored at the start stays ignored. Idempotent.
void InstallSignalHandling();

/// On SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGQUIT: writes the terminal's saved reset
/// sequences, restores its saved mode, puts the old handler back and re-raises. SIGABRT and
/// SIGQUIT ignored at the start stay ignored. Idempotent.
void InstallCrashHandler();

}  // namespace host
