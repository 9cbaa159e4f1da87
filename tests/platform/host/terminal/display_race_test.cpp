// The display reading the emulated screen while the timer tick and the main thread write to
// it: run under ThreadSanitizer, any unsynchronised access is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/display.h"
#include "platform/pc.h"
#include "test_terminal.h"

namespace {

std::atomic<int> TicksSeen{0};

// A clock-like handler: each tick rewrites ten cells of row 12, as the on-screen clock does.
void TickHandler() {
  const int Tick = TicksSeen.fetch_add(1) + 1;
  for (int Column = 0; Column < 10; ++Column) {
    PokeWord(display_test::ScreenCell(11, 35 + Column),
             MakeWord(0x78, static_cast<std::uint8_t>('0' + (Tick + Column) % 10)));
  }
}

TEST(DisplayRace, TickMainThreadAndDisplayShareTheScreen) {
  display_test::PtyTerminal Terminal(25, 80);
  ASSERT_TRUE(Terminal.Opened());
  setenv("LC_ALL", "C.UTF-8", 1);
  host::PcOptions Options;
  Options.Time = host::TimeSource::Host;
  host::StartPc(Options);
  ASSERT_TRUE(host::StartDisplayOn(Terminal.SlaveFd(), Terminal.SlaveFd(), "xterm-256color"));
  TicksSeen.store(0);
  DisableInterrupts();
  PokeDword(VectorAddress(0x1C), InterruptEntry(TickHandler));
  EnableInterrupts();

  // The main thread keeps writing the other rows, the cursor and the bell until the tick
  // has run a few times (the tick thread keeps host time, about 18 a second).
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::uint32_t Round = 0;
  while (TicksSeen.load() < 4 && std::chrono::steady_clock::now() < Deadline) {
    for (int Row = 0; Row < 25; ++Row) {
      if (Row == 11) {
        continue;
      }
      for (int Column = 0; Column < 80; Column += 7) {
        PokeWord(
            display_test::ScreenCell(Row, Column),
            MakeWord(static_cast<std::uint8_t>(Round + Row), static_cast<std::uint8_t>(Round)));
      }
    }
    PokeWord(
        BiosData(BiosDataArea::CursorPosition),
        MakeWord(static_cast<std::uint8_t>(Round % 25), static_cast<std::uint8_t>(Round % 80)));
    if (Round % 50 == 0) {
      host::RingBell();
      host::RefreshDisplayNow();
    }
    ++Round;
  }
  EXPECT_GE(TicksSeen.load(), 4);
  EXPECT_TRUE(host::DisplayRunning());
  EXPECT_GT(host::DisplayFramesSent(), 1U);
  // Once the writers stop, the terminal shows the screen as they left it.
  host::RestoreOriginalVectors();
  ASSERT_TRUE(Terminal.Sync());
#if KALMEX_HAVE_VTERM
  EXPECT_EQ(display_test::CompareCells(Terminal, host::ColourDepth::Xterm256, 25, 80), 0);
#endif
  host::StopDisplay();
  host::StopPc();
}

}  // namespace
