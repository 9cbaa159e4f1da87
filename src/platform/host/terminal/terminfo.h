// What the display asks of the terminfo database: whether a terminal can be drawn on, and
// the sequences that put it back as the user had it. Host-only; display thread only.
#pragma once

#include <string>

namespace host {

/// True when terminfo knows Term and it addresses the cursor (so not dumb, generic or hard copy).
bool TerminalCanAddressCursor(const std::string& Term, int Fd);

/// The open curses terminal's sequences that reset attributes and colours, show the cursor
/// and bring the user's screen back, without padding.
std::string TerminalResetSequences();

}  // namespace host
