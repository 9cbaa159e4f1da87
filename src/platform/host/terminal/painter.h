// The display's drawing on one curses terminal: opening it, sending the cells and the cursor
// that changed since the last frame, pausing it for a job-control stop, closing it. Host-only;
// every function runs on the display thread, the only thread that calls curses.
#pragma once

#include <cstdint>
#include <string>

namespace host {

/// Opens curses on the descriptors, which it takes over (closed by ClosePainter, or here on
/// failure). False when Term cannot address the cursor or curses does not start.
bool OpenPainter(int InputFd, int OutputFd, const std::string& Term);

/// Draws what changed on the emulated screen since the last frame and rings Bells bells.
/// True when it sent anything to the terminal.
bool PaintFrame(std::uint32_t Bells);

/// Gives the terminal back to the user for a stop; ResumePainter redraws it all after.
void PausePainter();
void ResumePainter();

/// Restores the terminal and ends curses.
void ClosePainter();

}  // namespace host
