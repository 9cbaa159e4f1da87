// A pseudo-terminal for the display's tests: the display draws on its slave side, and what
// arrives on the master side is fed to libvterm (when present), a real terminal emulator
// whose cells, cursor and modes the tests compare with the emulated screen.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/colours.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/display.h"
#include "platform/pc.h"
#include "support/tmux_session.h"

#if KALMEX_HAVE_VTERM
#include <vterm.h>
#endif

namespace display_test {

#if KALMEX_HAVE_VTERM
constexpr bool HaveEmulator = true;
#else
constexpr bool HaveEmulator = false;
#endif

/// One cell as the terminal emulator shows it: the same record as a cell of a tmux capture.
using TerminalCell = test_support::PaneCell;

class PtyTerminal {
 public:
  PtyTerminal(int StartRows, int StartColumns) : Rows(StartRows), Columns(StartColumns) {
    winsize Size{};
    Size.ws_row = static_cast<unsigned short>(Rows);
    Size.ws_col = static_cast<unsigned short>(Columns);
    if (openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) {
      Master = Slave = -1;
      return;
    }
#if KALMEX_HAVE_VTERM
    Emulator = vterm_new(Rows, Columns);
    vterm_set_utf8(Emulator, 1);
    Screen = vterm_obtain_screen(Emulator);
    vterm_screen_enable_altscreen(Screen, 1);
    ScreenCallbacks.settermprop = [](VTermProp Prop, VTermValue* Value, void* User) {
      auto* Self = static_cast<PtyTerminal*>(User);
      if (Prop == VTERM_PROP_CURSORVISIBLE) {
        Self->CursorVisibleNow = Value->boolean != 0;
      } else if (Prop == VTERM_PROP_ALTSCREEN) {
        Self->AltScreenNow = Value->boolean != 0;
      }
      return 1;
    };
    ScreenCallbacks.bell = [](void* User) {
      ++static_cast<PtyTerminal*>(User)->BellsNow;
      return 1;
    };
    vterm_screen_set_callbacks(Screen, &ScreenCallbacks, this);
    Fallbacks.osc = [](const char* Command, std::size_t Length, void* User) {
      // The marker a test writes after the display's output: "7770;<number>".
      const std::string Text(Command, Length);
      if (Text.rfind("7770;", 0) != 0) {
        return 0;
      }
      static_cast<PtyTerminal*>(User)->MarkerSeen = std::strtoull(Text.c_str() + 5, nullptr, 10);
      return 1;
    };
    vterm_screen_set_unrecognised_fallbacks(Screen, &Fallbacks, this);
    vterm_screen_reset(Screen, 1);
#endif
    Reader = std::thread([this] { Read(); });
  }

  ~PtyTerminal() {
    host::StopDisplay();
    Stopping.store(true);
    if (Reader.joinable()) {
      Reader.join();
    }
#if KALMEX_HAVE_VTERM
    if (Emulator != nullptr) {
      vterm_free(Emulator);
    }
#endif
    if (Master >= 0) {
      close(Master);
      close(Slave);
    }
  }

  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  bool Opened() const {
    return Master >= 0;
  }
  int SlaveFd() const {
    return Slave;
  }

  /// Waits until the display has drawn the screen as it is now and the terminal emulator
  /// has taken in everything it sent. False when that takes too long.
  bool Sync() {
    host::RefreshDisplayNow();
    return Settle();
  }

  /// Waits until the terminal emulator has taken in everything written to the pty so far.
  bool Settle() {
    const unsigned long long Marker = ++MarkersSent;
    const std::string Text = "\x1b]7770;" + std::to_string(Marker) + "\x07";
    if (write(Slave, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size())) {
      return false;
    }
    std::unique_lock<std::mutex> Guard(Lock);
    return Arrived.wait_for(Guard, std::chrono::seconds(30), [&] {
      return MarkerSeen >= Marker || (!HaveEmulator && BytesSeen >= BytesAtMarker(Text));
    });
  }

  /// Changes the terminal's size, as a user resizing the window.
  void Resize(int NewRows, int NewColumns) {
    const std::lock_guard<std::mutex> Guard(Lock);
    Rows = NewRows;
    Columns = NewColumns;
#if KALMEX_HAVE_VTERM
    vterm_set_size(Emulator, Rows, Columns);
#endif
    winsize Size{};
    Size.ws_row = static_cast<unsigned short>(Rows);
    Size.ws_col = static_cast<unsigned short>(Columns);
    ioctl(Master, TIOCSWINSZ, &Size);
  }

#if KALMEX_HAVE_VTERM
  /// A cell, 0-based.
  TerminalCell CellAt(int Row, int Column) {
    const std::lock_guard<std::mutex> Guard(Lock);
    VTermScreenCell Cell{};
    vterm_screen_get_cell(Screen, VTermPos{Row, Column}, &Cell);
    TerminalCell Out;
    Out.Glyph = Cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(Cell.chars[0]);
    Out.Foreground = ColourIndex(Cell.fg, true);
    Out.Background = ColourIndex(Cell.bg, false);
    Out.Bold = Cell.attrs.bold != 0;
    Out.Blink = Cell.attrs.blink != 0;
    Out.Reverse = Cell.attrs.reverse != 0;
    return Out;
  }

  /// The cursor, 0-based.
  void Cursor(int& Row, int& Column) {
    const std::lock_guard<std::mutex> Guard(Lock);
    VTermPos Position{};
    vterm_state_get_cursorpos(vterm_obtain_state(Emulator), &Position);
    Row = Position.row;
    Column = Position.col;
  }

  /// True when the pen that new text would get is plain: no bold, blink, reverse or colour.
  bool PenIsPlain() {
    const std::lock_guard<std::mutex> Guard(Lock);
    VTermState* State = vterm_obtain_state(Emulator);
    VTermValue Value{};
    bool Plain = true;
    for (const VTermAttr Attribute : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
      vterm_state_get_penattr(State, Attribute, &Value);
      Plain = Plain && Value.boolean == 0;
    }
    vterm_state_get_penattr(State, VTERM_ATTR_FOREGROUND, &Value);
    Plain = Plain && VTERM_COLOR_IS_DEFAULT_FG(&Value.color);
    vterm_state_get_penattr(State, VTERM_ATTR_BACKGROUND, &Value);
    return Plain && VTERM_COLOR_IS_DEFAULT_BG(&Value.color);
  }
#endif

  bool CursorVisible() {
    const std::lock_guard<std::mutex> Guard(Lock);
    return CursorVisibleNow;
  }
  bool AltScreen() {
    const std::lock_guard<std::mutex> Guard(Lock);
    return AltScreenNow;
  }
  int Bells() {
    const std::lock_guard<std::mutex> Guard(Lock);
    return BellsNow;
  }
  /// Everything that arrived, the test's markers included.
  std::string Received() {
    const std::lock_guard<std::mutex> Guard(Lock);
    return Bytes;
  }

 private:
#if KALMEX_HAVE_VTERM
  static int ColourIndex(const VTermColor& Colour, bool Foreground) {
    if (Foreground ? VTERM_COLOR_IS_DEFAULT_FG(&Colour) : VTERM_COLOR_IS_DEFAULT_BG(&Colour)) {
      return -1;
    }
    return VTERM_COLOR_IS_INDEXED(&Colour) ? Colour.indexed.idx : -2;
  }
#endif

  // Without an emulator, the marker counts as arrived once the bytes up to it did.
  std::size_t BytesAtMarker(const std::string& Text) const {
    const std::size_t At = Bytes.rfind(Text);
    return At == std::string::npos ? SIZE_MAX : At + Text.size();
  }

  void Read() {
    char Buffer[8192];
    while (!Stopping.load()) {
      pollfd Poll{Master, POLLIN, 0};
      if (poll(&Poll, 1, 20) <= 0) {
        continue;
      }
      const ssize_t Got = read(Master, Buffer, sizeof Buffer);
      if (Got <= 0) {
        continue;
      }
      const std::lock_guard<std::mutex> Guard(Lock);
      Bytes.append(Buffer, static_cast<std::size_t>(Got));
      BytesSeen = Bytes.size();
#if KALMEX_HAVE_VTERM
      vterm_input_write(Emulator, Buffer, static_cast<std::size_t>(Got));
#endif
      Arrived.notify_all();
    }
  }

  int Rows;
  int Columns;
  int Master = -1;
  int Slave = -1;
  std::mutex Lock;
  std::condition_variable Arrived;
  std::thread Reader;
  std::atomic<bool> Stopping{false};
  std::string Bytes;
  std::size_t BytesSeen = 0;
  unsigned long long MarkersSent = 0;
  unsigned long long MarkerSeen = 0;
  bool CursorVisibleNow = true;
  bool AltScreenNow = false;
  int BellsNow = 0;
#if KALMEX_HAVE_VTERM
  VTerm* Emulator = nullptr;
  VTermScreen* Screen = nullptr;
  VTermScreenCallbacks ScreenCallbacks{};
  VTermParserCallbacks Fallbacks{};
#endif
};

/// The emulated PC on virtual time while a display test runs; the display and the PC are
/// stopped after it.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::PcOptions Options;
    Options.Time = host::TimeSource::Virtual;
    host::StartPc(Options);
  }
  void TearDown() override {
    host::StopDisplay();
    host::StopPc();
  }
};

/// The address of a cell of page 0 of the colour screen, 0-based.
inline FarPtr ScreenCell(int Row, int Column) {
  return FarPtr{ColourVideoSegment, static_cast<std::uint16_t>((Row * 80 + Column) * 2)};
}

#if KALMEX_HAVE_VTERM
// Compares the emulated screen's top left Rows x Columns with the terminal; the mismatches,
// the first few described.
inline int CompareCells(PtyTerminal& Terminal, host::ColourDepth Depth, int Rows, int Columns) {
  int Mismatches = 0;
  for (int Row = 0; Row < Rows; ++Row) {
    for (int Column = 0; Column < Columns; ++Column) {
      const std::uint8_t Char = PeekByte(ScreenCell(Row, Column));
      const std::uint8_t Attribute = PeekByte(OffsetBy(ScreenCell(Row, Column), 1));
      const host::CellLook Look = host::LookOfAttribute(Attribute, Depth);
      const TerminalCell Shown = Terminal.CellAt(Row, Column);
      const bool Same = Shown.Glyph == host::Cp437ToUnicode[Char] &&
                        Shown.Foreground == Look.Foreground &&
                        Shown.Background == Look.Background && Shown.Bold == Look.Bold &&
                        Shown.Blink == Look.Blink && Shown.Reverse == Look.Reverse;
      if (!Same && ++Mismatches <= 5) {
        ADD_FAILURE() << "cell " << Row << "," << Column << ": byte " << int{Char} << " attribute "
                      << int{Attribute} << " shows glyph U+" << std::hex
                      << static_cast<std::uint32_t>(Shown.Glyph) << std::dec << " colours "
                      << Shown.Foreground << "/" << Shown.Background << " bold " << Shown.Bold
                      << " blink " << Shown.Blink << "; wanted colours " << Look.Foreground << "/"
                      << Look.Background << " bold " << Look.Bold << " blink " << Look.Blink;
      }
    }
  }
  return Mismatches;
}

#endif

}  // namespace display_test
