// Terminfo queries for the display, kept apart because term.h defines a macro for every
// capability name.
#include "platform/host/terminal/terminfo.h"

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

// Appends a terminfo string without its padding ("$<5>", "$<2*/>").
void AppendWithoutPadding(std::string& Out, const char* Capability) {
  if (!Present(Capability)) {
    return;
  }
  for (const char* At = Capability; *At != '\0'; ++At) {
    if (At[0] == '$' && At[1] == '<') {
      const char* End = At + 2;
      while (*End != '\0' && *End != '>') {
        ++End;
      }
      if (*End == '>') {
        At = End;
        continue;
      }
    }
    Out += *At;
  }
}

}  // namespace

bool TerminalCanAddressCursor(const std::string& Term, int Fd) {
  int Error = 0;
  if (setupterm(Term.c_str(), Fd, &Error) != OK) {
    return false;
  }
  const bool Usable = Present(tigetstr("cup")) && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  del_curterm(cur_term);
  return Usable;
}

std::string TerminalResetSequences() {
  std::string Sequences;
  AppendWithoutPadding(Sequences, tigetstr("sgr0"));
  AppendWithoutPadding(Sequences, tigetstr("op"));
  AppendWithoutPadding(Sequences, tigetstr("cnorm"));
  AppendWithoutPadding(Sequences, tigetstr("rmcup"));
  return Sequences;
}

}  // namespace host
