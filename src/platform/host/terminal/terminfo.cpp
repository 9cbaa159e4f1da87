// Terminfo queries for the display, kept apart because term.h defines a macro for every
// capability name.
#include "platform/host/terminal/terminfo.h"

// Loads one terminal's terminfo entry, copies what the display needs into plain strings and
// numbers, and frees the entry again. ReadTerminalCapabilities does the loading; its string
// lookups go through Capability, which turns an absent capability into an empty string and strips
// padding. WithParameters works later on those copied strings, putting numbers into one for each
// use. The lookups read the terminal that setupterm made current, so they must come between it and
// del_curterm.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace host {

namespace {

// tigetstr answers (char*)-1 for a name that is not a string capability.
bool Present(const char* Capability) {
  return Capability != nullptr &&
         Capability != reinterpret_cast<char*>(-1);  // NOLINT(performance-no-int-to-ptr)
}

// A terminfo string without its padding ("$<5>", "$<2*/>").
std::string WithoutPadding(const char* Capability) {
  std::string Out;
  if (!Present(Capability)) {
    return Out;
  }
  for (const char* At = Capability; *At != '\0'; ++At) {
    if (At[0] == '$' && At[1] == '<') {
      const char* End = At + 2;
      while (*End != '\0' && *End != '>') {
        ++End;
      }
      if (*End == '>') {
        // At stops on the '>' and the loop's increment steps past it, so "ab$<5>c" gives "abc". A
        // "$<" that is never closed is kept as ordinary text.
        At = End;
        continue;
      }
    }
    Out += *At;
  }
  return Out;
}

std::string Capability(const char* Name) {
  return WithoutPadding(tigetstr(Name));
}

// acsc: pairs of a VT100 line-drawing symbol and the character that draws it.
void ReadLineGlyphs(TerminalCapabilities& Capabilities) {
  const std::string Pairs = Capability("acsc");
  // An odd character at the end has no partner and is dropped; "qqx" sets only 'q'.
  for (std::size_t At = 0; At + 1 < Pairs.size(); At += 2) {
    const auto Symbol = static_cast<unsigned char>(Pairs[At]);
    // A symbol of 128 or more would index past the table.
    if (Symbol < Capabilities.LineGlyphs.size()) {
      Capabilities.LineGlyphs[Symbol] = Pairs[At + 1];
    }
  }
}

}  // namespace

bool ReadTerminalCapabilities(const std::string& Term, int Fd, TerminalCapabilities& Capabilities) {
  int Error = 0;
  // With an error pointer given, setupterm returns on failure instead of printing a message and
  // exiting the process.
  if (Term.empty() || setupterm(Term.c_str(), Fd, &Error) != OK) {
    return false;
  }
  Capabilities = TerminalCapabilities{};
  Capabilities.CursorAddress = Capability("cup");
  // tigetflag gives 0 or -1 for a flag the entry lacks, hence the comparison with 0 rather than a
  // truth test.
  const bool Usable =
      !Capabilities.CursorAddress.empty() && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  if (Usable) {
    Capabilities.ColumnAddress = Capability("hpa");
    Capabilities.RowAddress = Capability("vpa");
    Capabilities.CursorRight = Capability("cuf");
    Capabilities.CursorLeft = Capability("cub");
    Capabilities.CursorRightOne = Capability("cuf1");
    // Where moving right is writing a blank, it would wipe the cell it passes.
    if (Capabilities.CursorRightOne == " ") {
      Capabilities.CursorRightOne.clear();
    }
    Capabilities.CursorLeftOne = Capability("cub1");
    Capabilities.EnterScreen = Capability("smcup");
    Capabilities.LeaveScreen = Capability("rmcup");
    Capabilities.ClearScreen = Capability("clear");
    Capabilities.HideCursor = Capability("civis");
    Capabilities.ShowCursor = Capability("cnorm");
    Capabilities.Plain = Capability("sgr0");
    Capabilities.OriginalColours = Capability("op");
    Capabilities.Bold = Capability("bold");
    Capabilities.Blink = Capability("blink");
    Capabilities.Reverse = Capability("rev");
    Capabilities.Foreground = Capability("setaf");
    Capabilities.Background = Capability("setab");
    Capabilities.EnterLines = Capability("smacs");
    Capabilities.LeaveLines = Capability("rmacs");
    Capabilities.EnableLines = Capability("enacs");
    Capabilities.Bell = Capability("bel");
    ReadLineGlyphs(Capabilities);
    Capabilities.Colours = tigetnum("colors");
    // An absent number comes back negative and is stored as 0.
    Capabilities.Lines = tigetnum("lines") > 0 ? tigetnum("lines") : 0;
    Capabilities.Columns = tigetnum("cols") > 0 ? tigetnum("cols") : 0;
    Capabilities.BottomRightScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    Capabilities.BackColourErase = tigetflag("bce") > 0;
  }
  // Reached for unusable terminals too, so the entry is freed either way.
  del_curterm(cur_term);
  return Usable;
}

std::string WithParameters(const std::string& Capability, int First, int Second) {
  if (Capability.empty()) {
    return {};
  }
  // Row comes first for cup: with "%i" in the capability, 4 and 9 come out as 5 and 10.
  return WithoutPadding(tiparm(Capability.c_str(), First, Second));
}

}  // namespace host
