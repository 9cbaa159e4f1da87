// The clock on the host's own timer thread while the main thread paints windows and sets the
// clock up again, and the terminal display shows the screen from its own thread: run under
// the thread sanitizer.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/display.h"
#include "platform/pc.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// Puts the clock, the window painter, a terminal display and a raw reader on the same video page
// at once, each from its own thread. The main thread paints and sets the clock up again until six
// ticks have passed or five seconds are over. It then samples the clock's cells, switches the
// clock off, and ends the reader, the display and the machine in that order. The expectations come
// last and judge values saved before that shutdown.
constexpr std::uint32_t VideoStart = 0xB8000;
constexpr std::uint32_t PageBytes = 80 * 25 * 2;

std::uint32_t TicksNow() {
  return PeekDword(BiosData(BiosDataArea::TickCount));
}

// Zero-based row 11 and column 47 are the row 12 and column 48 given in SetUpClock, so the two
// must change together. Position 2 gives (880 + 47 + 2) * 2 = 1858, a character byte; its
// attribute follows at 1859.
std::uint8_t ClockCharacter(int Position) {
  return PeekByte(
      FarPtr{ColourVideoSegment, static_cast<std::uint16_t>((11 * 80 + 47 + Position) * 2)});
}

void SetUpClock(int16_t Attribute) {
  int16_t TwentyFourHour = 0, ShowSeconds = 1, Interval = 1, Row = 12, Column = 48, Direct = 1;
  ClockSetup(TwentyFourHour, ShowSeconds, Interval, Row, Column, Attribute, Direct);
}

// A terminal for the display: a pseudo-terminal whose output a thread reads away.
class DrainedTerminal {
 public:
  DrainedTerminal() {
    if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0) {
      // Without a terminal no thread starts, and the negative descriptor makes the test skip the
      // display and fail on Shown.
      Master = Slave = -1;
      return;
    }
    Drain = std::thread([this] {
      char Buffer[4096];
      while (!Stop.load()) {
        pollfd Ready{Master, POLLIN, 0};
        // The 20 ms timeout lets the loop see Stop even when no output arrives; a timeout skips
        // the read, which would block.
        if (poll(&Ready, 1, 20) > 0 && read(Master, Buffer, sizeof Buffer) <= 0) {
          break;
        }
      }
    });
  }
  ~DrainedTerminal() {
    Stop = true;
    if (Drain.joinable()) {
      // Joined before the descriptors close, as the thread still polls and reads Master.
      Drain.join();
    }
    if (Master >= 0) {
      close(Master);
      close(Slave);
    }
  }
  DrainedTerminal(const DrainedTerminal&) = delete;
  DrainedTerminal& operator=(const DrainedTerminal&) = delete;

  int SlaveFd() const { return Slave; }

 private:
  int Master = -1;
  int Slave = -1;
  std::atomic<bool> Stop{false};
  std::thread Drain;
};

TEST(ClockOnTheTimerThread, TicksWhileWindowsArePaintedAndTheScreenIsShown) {
  host::PcOptions Options;
  Options.Time = host::TimeSource::Host;
  host::StartPc(Options);
  DrainedTerminal Terminal;
  const bool Shown = Terminal.SlaveFd() >= 0 &&
                     host::StartDisplayOn(Terminal.SlaveFd(), Terminal.SlaveFd(), "xterm-256color");

  SetUpClock(0x78);
  int16_t On = 1;
  ClockSwitch(On);

  // Besides the display, a reader of the whole page.
  std::atomic<bool> Done{false};
  std::thread Reader([&Done] {
    std::vector<std::uint8_t> Copy(PageBytes);
    while (!Done.load()) {
      host::CopyMemory(VideoStart, Copy.data(), PageBytes);
    }
  });

  // Paint until the timer has ticked a few times (about 0.3 s), with a generous cap.
  const std::uint32_t Start = TicksNow();
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int Painted = 0;
  while (TicksNow() - Start < 6 && std::chrono::steady_clock::now() < GiveUp) {
    Window Upper;
    Upper.Top = Cells(1);
    Upper.Left = Cells(1);
    Upper.Bottom = Cells(10);
    Upper.Right = Cells(77);
    Upper.Style = static_cast<int16_t>(Painted % 10);
    Upper.Layout = static_cast<int16_t>(Painted % 10);
    Upper.Shadow = 17;
    Upper.Explode = 2;
    PaintWindow(Upper);
    Window Lower = Upper;
    Lower.Top = Cells(14);
    Lower.Bottom = Cells(24);
    Lower.Shadow = 16;
    PaintWindow(Lower);
    PrintAt(13, 1, View("beside the clock"), 0x1F);
    // Even passes set 0x78 and odd ones 0x1F, so the settings change while ticks may be drawing
    // with them.
    SetUpClock(Painted % 2 == 0 ? 0x78 : 0x1F);
    if (Shown) {
      host::RefreshDisplayNow();
    }
    ++Painted;
  }
  const std::uint32_t Ticked = TicksNow() - Start;
  // In a text such as " 1:05:07pm" position 2 is the colon and position 9 the "m" of both am and
  // pm. Both are read before the switch-off blanks them.
  const std::uint8_t Separator = ClockCharacter(2);
  const std::uint8_t Mark = ClockCharacter(9);

  int16_t Off = 0;
  ClockSwitch(Off);
  const std::uint8_t Blanked = ClockCharacter(2);
  // The reader leaves its loop only on this flag, so it must be set before the join.
  Done = true;
  Reader.join();
  host::StopDisplay();
  const std::uint8_t Corner = PeekByte(FarPtr{ColourVideoSegment, 0});
  host::StopPc();

  EXPECT_TRUE(Shown) << "the display did not start on a pseudo-terminal";
  EXPECT_GE(Ticked, 6U);
  EXPECT_GT(Painted, 0);
  EXPECT_EQ(Separator, ':') << "the clock drew on the timer thread";
  EXPECT_EQ(Mark, 'm');
  EXPECT_EQ(Blanked, ' ');
  EXPECT_NE(Corner, 0);
}

}  // namespace
