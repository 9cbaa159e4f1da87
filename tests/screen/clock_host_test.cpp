// The clock on the host's own timer thread while the main thread paints windows and another
// thread reads the screen, as the display does: run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/host/machine.h"
#include "platform/pc.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

constexpr std::uint32_t VideoStart = 0xB8000;
constexpr std::uint32_t PageBytes = 80 * 25 * 2;

std::uint32_t TicksNow() {
  return PeekDword(BiosData(BiosDataArea::TickCount));
}

TEST(ClockOnTheTimerThread, TicksWhileWindowsArePaintedAndTheScreenIsRead) {
  host::PcOptions Options;
  Options.Time = host::TimeSource::Host;
  host::StartPc(Options);

  int16_t TwentyFourHour = 0, ShowSeconds = 1, Interval = 1, Row = 12, Column = 48,
          Attribute = 0x78, Direct = 1;
  ClockSetup(TwentyFourHour, ShowSeconds, Interval, Row, Column, Attribute, Direct);
  int16_t On = 1;
  ClockSwitch(On);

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
    Upper.Top = 1;
    Upper.Left = 1;
    Upper.Bottom = 10;
    Upper.Right = 77;
    Upper.Style = static_cast<int16_t>(Painted % 10);
    Upper.Layout = static_cast<int16_t>(Painted % 10);
    Upper.Shadow = 17;
    Upper.Explode = 2;
    PaintWindow(Upper);
    Window Lower = Upper;
    Lower.Top = 14;
    Lower.Bottom = 24;
    Lower.Shadow = 16;
    PaintWindow(Lower);
    PrintAt(13, 1, View("beside the clock"), 0x1F);
    ++Painted;
  }
  const std::uint32_t Ticked = TicksNow() - Start;
  const std::uint8_t Separator = PeekByte(FarPtr{ColourVideoSegment, (11 * 80 + 49) * 2});
  const std::uint8_t Mark = PeekByte(FarPtr{ColourVideoSegment, (11 * 80 + 56) * 2});

  int16_t Off = 0;
  ClockSwitch(Off);
  const std::uint8_t Blanked = PeekByte(FarPtr{ColourVideoSegment, (11 * 80 + 49) * 2});
  Done = true;
  Reader.join();
  const std::uint8_t Corner = PeekByte(FarPtr{ColourVideoSegment, 0});
  host::StopPc();

  EXPECT_GE(Ticked, 6U);
  EXPECT_GT(Painted, 0);
  EXPECT_EQ(Separator, ':') << "the clock drew on the timer thread";
  EXPECT_EQ(Mark, 'm');
  EXPECT_EQ(Blanked, ' ');
  EXPECT_NE(Corner, 0);
}

}  // namespace
