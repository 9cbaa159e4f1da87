// Error lines made safe for the terminal that shows standard error: no byte that could move
// the cursor, change a mode or end the line reaches it. Host-only.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// One error line as standard error shows it, with its line end. DosText is the line as the
/// program made it ("kalmex: reason: DOS path", code page 437): bytes below 20h and 7Fh
/// appear as \xNN, bytes from 80h as their code page 437 glyphs in the encoding of the
/// locale (\xNN where it has none). A HostPath follows in parentheses: its printable UTF-8
/// characters as they are (under a UTF-8 locale), every other byte as \xNN.
std::string TerminalSafeErrorLine(std::string_view DosText, std::string_view HostPath = {});

/// Writes the lines that the run kept for standard error (see TakeErrorLines), each made
/// safe as above. Call once the display has given the terminal back.
void WriteKeptErrorLines();

}  // namespace host
