// Drawing the emulated screen with ncursesw.
#include "platform/host/terminal/painter.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/colours.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/image.h"
#include "platform/host/terminal/terminfo.h"
#include "platform/host/terminal/tty.h"

namespace host {

namespace {

struct Painter {
  SCREEN* Screen = nullptr;
  FILE* Output = nullptr;
  FILE* Input = nullptr;
  int OutputFd = -1;
  ColourDepth Depth = ColourDepth::None;
  bool Unicode = false;
  // The colour pair made for each attribute (blink bit off), -1 while none is.
  std::array<short, 128> Pairs{};
  short NextPair = 1;
  // What the terminal shows; invalid until the first frame and after a resize or a pause.
  ScreenImage Shown;
  bool ShownValid = false;
  int CursorRow = -1;
  int CursorColumn = -1;
  int CursorVisible = -1;
};

Painter Current;

// The line-drawing character for a byte, or 0 when the set has none for it. Double lines
// fold onto single ones.
chtype AcsGlyph(std::uint8_t Byte) {
  switch (Byte) {
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8:
      return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return ACS_LRCORNER;
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return ACS_LTEE;
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return ACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return ACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return ACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return ACS_PLUS;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
      return ACS_BLOCK;
    case 0x04:
      return ACS_DIAMOND;
    case 0x07:
    case 0xF9:
    case 0xFA:
      return ACS_BULLET;
    case 0xF8:
      return ACS_DEGREE;
    case 0xF1:
      return ACS_PLMINUS;
    case 0xF2:
      return ACS_GEQUAL;
    case 0xF3:
      return ACS_LEQUAL;
    case 0xE3:
      return ACS_PI;
    case 0x9C:
      return ACS_STERLING;
    case 0x18:
      return ACS_UARROW;
    case 0x19:
      return ACS_DARROW;
    case 0x1A:
      return ACS_RARROW;
    case 0x1B:
      return ACS_LARROW;
    default:
      return 0;
  }
}

// The pair of an attribute's colours, made on first use. When the terminal has no pair
// left, a made pair with the same background stands in.
short PairFor(std::uint8_t Attribute, const CellLook& Look) {
  const int Key = Attribute & (Current.Depth == ColourDepth::Eight ? 0x77 : 0x7F);
  if (Current.Pairs[Key] >= 0) {
    return Current.Pairs[Key];
  }
  if (Current.NextPair < COLOR_PAIRS &&
      init_pair(Current.NextPair, static_cast<short>(Look.Foreground),
                static_cast<short>(Look.Background)) == OK) {
    Current.Pairs[Key] = Current.NextPair++;
    return Current.Pairs[Key];
  }
  for (int Other = 0; Other < 128; ++Other) {
    if (Current.Pairs[Other] >= 0 && (Other & 0x70) == (Key & 0x70)) {
      return Current.Pairs[Other];
    }
  }
  return 0;
}

void PutCell(int Row, int Column, std::uint8_t Char, std::uint8_t Attribute) {
  const CellLook Look = LookOfAttribute(Attribute, Current.Depth);
  attr_t Attributes = A_NORMAL;
  if (Look.Bold) {
    Attributes |= A_BOLD;
  }
  if (Look.Blink) {
    Attributes |= A_BLINK;
  }
  if (Look.Reverse) {
    Attributes |= A_REVERSE;
  }
  const short Pair = Current.Depth == ColourDepth::None ? 0 : PairFor(Attribute, Look);
  if (Current.Unicode) {
    const wchar_t Glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode[Char]), L'\0'};
    cchar_t Cell;
    setcchar(&Cell, Glyph, Attributes, Pair, nullptr);
    // The bottom right cell reports an error (the cursor cannot move on) but is drawn.
    mvadd_wch(Row, Column, &Cell);
    return;
  }
  chtype Glyph = AcsGlyph(Char);
  if (Glyph == 0) {
    Glyph = static_cast<unsigned char>(Cp437ToAscii[Char]);
  }
  mvaddch(Row, Column, Glyph | Attributes | static_cast<chtype>(COLOR_PAIR(Pair)));
}

// Follows a change of the terminal's size (read afresh each frame, no SIGWINCH needed).
void FollowTerminalSize() {
  winsize Size{};
  if (ioctl(Current.OutputFd, TIOCGWINSZ, &Size) != 0 || Size.ws_row == 0 || Size.ws_col == 0) {
    return;
  }
  if (Size.ws_row != getmaxy(stdscr) || Size.ws_col != getmaxx(stdscr)) {
    resizeterm(Size.ws_row, Size.ws_col);
    clearok(curscr, TRUE);
    Current.ShownValid = false;
  }
}

void Forget() {
  Current.ShownValid = false;
  Current.CursorRow = -1;
  Current.CursorColumn = -1;
  Current.CursorVisible = -1;
}

}  // namespace

bool OpenPainter(int InputFd, int OutputFd, const std::string& Term) {
  Current = Painter{};
  if (!TerminalCanAddressCursor(Term, OutputFd)) {
    close(InputFd);
    close(OutputFd);
    return false;
  }
  termios UserMode{};
  const bool HaveMode = tcgetattr(OutputFd, &UserMode) == 0;
  Current.Output = fdopen(OutputFd, "w");
  Current.Input = fdopen(InputFd, "r");
  if (Current.Output != nullptr && Current.Input != nullptr) {
    Current.Screen = newterm(Term.c_str(), Current.Output, Current.Input);
  }
  if (Current.Screen == nullptr) {
    if (Current.Output != nullptr) {
      std::fclose(Current.Output);
    } else {
      close(OutputFd);
    }
    if (Current.Input != nullptr) {
      std::fclose(Current.Input);
    } else {
      close(InputFd);
    }
    Current = Painter{};
    return false;
  }
  Current.OutputFd = OutputFd;
  // Keys typed meanwhile are neither echoed nor read; the screen is never held back for them.
  noecho();
  nonl();
  typeahead(-1);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  Current.Pairs.fill(-1);
  if (has_colors() && start_color() == OK) {
    Current.Depth = ChooseColourDepth(COLORS);
    // Pair 0 cannot be changed, only told which colours it stands for: let it be light grey
    // on black, so that the other pairs suffice for all 64 pairs of an 8-colour terminal.
    const CellLook Plain = LookOfAttribute(0x07, Current.Depth);
    if (assume_default_colors(Plain.Foreground, Plain.Background) == OK) {
      Current.Pairs[0x07] = 0;
    }
  }
  Current.Unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  Forget();
  if (HaveMode) {
    KeepTerminalForEmergency(OutputFd, UserMode, TerminalResetSequences());
  }
  return true;
}

bool PaintFrame(std::uint32_t Bells) {
  if (Current.Screen == nullptr) {
    return false;
  }
  FollowTerminalSize();
  bool Changed = false;
  const int Rows = std::min(ScreenRows, getmaxy(stdscr));
  const int Columns = std::min(ScreenColumns, getmaxx(stdscr));
  ScreenImage Now;
  const bool HaveScreen = PcRunning();
  if (HaveScreen) {
    TakeScreenImage(Now);
    for (int Row = 0; Row < Rows; ++Row) {
      for (int Column = 0; Column < Columns; ++Column) {
        const std::uint8_t Char = Now.CharAt(Row, Column);
        const std::uint8_t Attribute = Now.AttrAt(Row, Column);
        if (!Current.ShownValid || Char != Current.Shown.CharAt(Row, Column) ||
            Attribute != Current.Shown.AttrAt(Row, Column)) {
          PutCell(Row, Column, Char, Attribute);
          Changed = true;
        }
      }
    }
    Current.Shown = Now;
    Current.ShownValid = true;
  }
  const ScreenImage& Screen = Current.Shown;
  const int Visible =
      HaveScreen && Screen.CursorShown && Screen.CursorRow < Rows && Screen.CursorColumn < Columns
          ? 1
          : 0;
  const bool CursorMoved = Visible == 1 && (Screen.CursorRow != Current.CursorRow ||
                                            Screen.CursorColumn != Current.CursorColumn);
  if (Changed || CursorMoved || Visible != Current.CursorVisible) {
    if (Visible == 0 && Current.CursorVisible != 0) {
      curs_set(0);
    }
    if (Visible == 1) {
      move(Screen.CursorRow, Screen.CursorColumn);
      Current.CursorRow = Screen.CursorRow;
      Current.CursorColumn = Screen.CursorColumn;
    }
    refresh();
    if (Visible == 1 && Current.CursorVisible != 1) {
      curs_set(1);
    }
    Current.CursorVisible = Visible;
    Changed = true;
  }
  for (std::uint32_t Bell = 0; Bell < Bells; ++Bell) {
    beep();
    Changed = true;
  }
  return Changed;
}

void PausePainter() {
  if (Current.Screen != nullptr) {
    endwin();
  }
}

void ResumePainter() {
  if (Current.Screen == nullptr) {
    return;
  }
  // The user's programs drew on the terminal meanwhile: repaint it all.
  clearok(curscr, TRUE);
  refresh();
  Forget();
}

void ClosePainter() {
  if (Current.Screen == nullptr) {
    return;
  }
  endwin();
  ForgetTerminalForEmergency();
  delscreen(Current.Screen);
  std::fclose(Current.Output);
  std::fclose(Current.Input);
  Current = Painter{};
}

}  // namespace host
