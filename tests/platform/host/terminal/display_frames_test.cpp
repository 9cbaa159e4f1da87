// What the display sends, frame by frame, for a scripted sequence of screens like a run's:
// the output goes to a packet socket, which keeps every write(2) a record of its own, so the
// writes and the bytes of each frame are counted exactly.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/colours.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/display.h"
#include "platform/host/terminal/image.h"
#include "platform/pc.h"
#include "support/xterm_bytes.h"

namespace {

FarPtr Cell(int Row, int Column) {
  return FarPtr{ColourVideoSegment, static_cast<std::uint16_t>((Row * 80 + Column) * 2)};
}

void Print(int Row, int Column, const std::string& Text, std::uint8_t Attribute) {
  for (const char Char : Text) {
    PokeWord(Cell(Row, Column++), MakeWord(Attribute, static_cast<std::uint8_t>(Char)));
  }
}

void SetCursor(int Row, int Column, bool Shown) {
  PokeWord(BiosData(BiosDataArea::CursorPosition),
           MakeWord(static_cast<std::uint8_t>(Row), static_cast<std::uint8_t>(Column)));
  PokeWord(BiosData(BiosDataArea::CursorShape), Shown ? 0x0607 : 0x2000);
}

// The progress screen's kind of picture: a framed window in dark grey on light grey.
void PaintWindow() {
  for (int Row = 9; Row <= 16; ++Row) {
    for (int Column = 19; Column <= 59; ++Column) {
      const bool Top = Row == 9;
      const bool Bottom = Row == 16;
      const bool Side = Column == 19 || Column == 59;
      std::uint8_t Char = ' ';
      if (Top || Bottom) {
        Char = Column == 19 ? (Top ? 0xC9 : 0xC8) : Column == 59 ? (Top ? 0xBB : 0xBC) : 0xCD;
      } else if (Side) {
        Char = 0xBA;
      }
      PokeWord(Cell(Row, Column), MakeWord(0x78, Char));
    }
  }
  Print(11, 33, " KALMEX v1.05\xE1 ", 0x78);
  Print(11, 47, "14:30:01", 0x78);
  SetCursor(0, 0, false);
}

// One pass of the closing dissolve: every eighth cell becomes a blank in the attribute.
void DissolvePass(int Position, std::uint8_t Attribute) {
  for (int Group = 0; Group < 250; ++Group) {
    PokeWord(Cell(Group / 10, Group % 10 * 8 + Position), MakeWord(Attribute, ' '));
  }
}

test_support::XtermScreen AsXterm(const host::ScreenImage& Image) {
  test_support::XtermScreen Screen;
  Screen.Rows = host::ScreenRows;
  Screen.Columns = host::ScreenColumns;
  for (int Row = 0; Row < Screen.Rows; ++Row) {
    for (int Column = 0; Column < Screen.Columns; ++Column) {
      const host::CellLook Look =
          host::LookOfAttribute(Image.AttrAt(Row, Column), host::ColourDepth::Xterm256);
      test_support::PaneCell Cell;
      Cell.Glyph = host::Cp437ToUnicode[Image.CharAt(Row, Column)];
      Cell.Foreground = Look.Foreground;
      Cell.Background = Look.Background;
      Cell.Bold = Look.Bold;
      Cell.Blink = Look.Blink;
      Screen.Cells.push_back(Cell);
    }
  }
  Screen.CursorRow = Image.CursorRow;
  Screen.CursorColumn = Image.CursorColumn;
  Screen.CursorShown = Image.CursorShown;
  return Screen;
}

struct Step {
  const char* Name;
  std::function<void()> Change;
  int Writes;  // frames that must go out for it
  // The frame's exact bytes; without them, at most 1.1 times the fewest bytes.
  std::function<void(const std::string&)> Check;
};

// The records written for each step, and each frame's bytes checked against the fewest the
// cells that change need.
std::vector<std::string> RunSteps(int Rows, int Columns, const std::vector<Step>& Steps) {
  std::vector<std::string> Frames;
  int Sockets[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, Sockets) != 0) {
    ADD_FAILURE() << "no packet socket";
    return Frames;
  }
  host::PcOptions Options;
  Options.Time = host::TimeSource::Virtual;
  host::StartPc(Options);
  // A socket has no size of its own: the display takes LINES and COLUMNS.
  setenv("LINES", std::to_string(Rows).c_str(), 1);
  setenv("COLUMNS", std::to_string(Columns).c_str(), 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(host::StartDisplayOn(Sockets[1], Sockets[1], "xterm-256color"));
  close(Sockets[1]);
  const auto Take = [&] {
    std::vector<std::string> Records;
    char Buffer[1 << 16];
    for (;;) {
      const ssize_t Got = recv(Sockets[0], Buffer, sizeof Buffer, MSG_DONTWAIT);
      if (Got <= 0) {
        return Records;
      }
      Records.emplace_back(Buffer, static_cast<std::size_t>(Got));
    }
  };
  host::RefreshDisplayNow();
  Take();  // the first frame, with the clear
  host::ScreenImage Before;
  host::TakeScreenImage(Before);
  test_support::XtermPen Pen;
  Pen.Look.Foreground = host::CursesColour(7, host::ColourDepth::Xterm256);
  Pen.Look.Background = host::CursesColour(0, host::ColourDepth::Xterm256);
  for (const Step& Each : Steps) {
    SCOPED_TRACE(Each.Name);
    Each.Change();
    host::RefreshDisplayNow();
    const std::vector<std::string> Records = Take();
    EXPECT_EQ(Records.size(), static_cast<std::size_t>(Each.Writes));
    host::ScreenImage After;
    host::TakeScreenImage(After);
    const std::size_t Fewest = test_support::XtermLowerBound(AsXterm(Before), AsXterm(After), Pen);
    for (const std::string& Record : Records) {
      if (Each.Check) {
        Each.Check(Record);
      } else {
        EXPECT_LE(Record.size() * 10, Fewest * 11) << "fewest " << Fewest;
      }
      Frames.push_back(Record);
    }
    Before = After;
  }
  host::StopDisplay();
  host::StopPc();
  unsetenv("LINES");
  unsetenv("COLUMNS");
  close(Sockets[0]);
  return Frames;
}

TEST(DisplayFrames, OneWriteAFrameWithTheBytesOfTheCellsThatChange) {
  const std::vector<Step> Steps = {
      {"the progress window", PaintWindow, 1, {}},
      {"a clock tick", [] { Print(11, 54, "2", 0x78); }, 1, {}},
      {"the next tick: no attribute sequence, a backspace and the digit",
       [] { Print(11, 54, "3", 0x78); }, 1,
       [](const std::string& Frame) { EXPECT_EQ(Frame, "\b3"); }},
      {"two digits of the clock: two columns back", [] { Print(11, 53, "10", 0x78); }, 1,
       [](const std::string& Frame) { EXPECT_EQ(Frame, "\x1b[2D10"); }},
      {"two cells with one unchanged between: written through, one move",
       [] {
         Print(11, 50, "5", 0x78);
         Print(11, 52, ".", 0x78);
       },
       1, [](const std::string& Frame) { EXPECT_EQ(Frame, "\x1b[5D50."); }},
      {"nothing changed", [] {}, 0, {}},
      {"the cursor shown", [] { SetCursor(19, 0, true); }, 1,
       [](const std::string& Frame) { EXPECT_EQ(Frame, "\x1b[20;1H\x1b[?12l\x1b[?25h"); }},
      {"a message line", [] { Print(14, 24, "Writing Msg #42 To Joe Bloggs", 0x78); }, 1, {}},
      {"a dissolve pass in blinking white", [] { DissolvePass(0, 0xFF); }, 1, {}},
      {"the next pass", [] { DissolvePass(7, 0xFF); }, 1, {}},
      {"a pass in white on blue", [] { DissolvePass(1, 0x1F); }, 1, {}},
      {"the bell", [] { host::RingBell(); }, 1,
       [](const std::string& Frame) { EXPECT_EQ(Frame, "\a"); }},
  };
  const std::vector<std::string> Small = RunSteps(25, 80, Steps);
  // After the first clear nothing outside the 80 x 25 screen is drawn: a large terminal gets
  // the very same frames.
  const std::vector<std::string> Large = RunSteps(60, 200, Steps);
  EXPECT_EQ(Small, Large);
}

}  // namespace
