// The display's drawing on one terminal: opening it, sending the cells and the cursor that
// changed since the last frame, pausing it for a job-control stop, closing it. Host-only;
// every function runs on the display thread, the only thread that writes to the terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace host {

/// Takes over the descriptors (closed by ClosePainter, or here on failure) and sets the
/// terminal up for drawing. False when terminfo does not know Term or it cannot address the
/// cursor.
bool OpenPainter(int InputFd, int OutputFd, const std::string& Term);

/// Draws what changed on the emulated screen since the last frame and rings Bells bells,
/// all in one write. True when it sent anything to the terminal. A terminal that takes
/// nothing for a second is given up: later frames send nothing.
bool PaintFrame(std::uint32_t Bells);

/// Gives the terminal back to the user for a stop; ResumePainter redraws it all after.
void PausePainter();
void ResumePainter();

/// Restores the terminal and closes its descriptors. A terminal given up that is also
/// standard error leaves standard error on an open of its own that never waits.
void ClosePainter();

/// From any thread: waits for a terminal that takes nothing end at When at the latest (the
/// display is stopping). OpenPainter lifts the limit.
void LimitTerminalWaits(std::chrono::steady_clock::time_point When);

}  // namespace host
