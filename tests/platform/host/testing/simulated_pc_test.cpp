// The simulated PC of the tests: the screen read back from the active page of the current
// mode, its DOS set up from the options, and a clean machine for each one in turn.
#include "platform/host/testing/simulated_pc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/pc.h"
#include "platform/system.h"

namespace {

// One video setup: the segment where the adapter's text memory lies, and the page offset to put in
// the BIOS data area.
struct PageCase {
  host::Adapter VideoAdapter;
  uint16_t Segment;
  uint16_t PageOffset;
};

TEST(SimulatedPc, ReadsTheScreenFromTheActivePageOfTheCurrentMode) {
  const PageCase Cases[] = {
      {host::Adapter::Vga, 0xB800, 0x0000},
      {host::Adapter::Vga, 0xB800, 0x1000},
      {host::Adapter::Monochrome, 0xB000, 0x0000},
  };
  for (const PageCase& Case : Cases) {
    host::SimulatedPcOptions Options;
    Options.VideoAdapter = Case.VideoAdapter;
    // Made before the pokes, which name no machine and so act on the one that exists. Each case
    // has its own, so cells and page offset do not carry over.
    const host::SimulatedPc Pc{Options};
    PokeWord(BiosData(BiosDataArea::PageOffset), Case.PageOffset);
    // Row 3, columns 79 and 80, then row 4, column 1: cells 238 to 240 of the page.
    const char* Text = "xyz";
    for (uint16_t Index = 0; Index < 3; ++Index) {
      // A cell takes two bytes: cell 238 of the page at 0x1000 is at 0x1000 + 476 = 0x11DC.
      const auto Offset = static_cast<uint16_t>(Case.PageOffset + (238 + Index) * 2);
      PokeWord(FarPtr{Case.Segment, Offset},
               MakeWord(static_cast<uint8_t>(0x41 + Index), static_cast<uint8_t>(Text[Index])));
    }
    EXPECT_EQ(Pc.TextAt(3, 79, 2), "xy");
    EXPECT_EQ(Pc.CharAt(4, 1), 'z');
    EXPECT_EQ(Pc.AttrAt(3, 80), 0x42);
    EXPECT_EQ(Pc.AttrAt(4, 1), 0x43);
    EXPECT_EQ(Pc.RowText(4), "z" + std::string(79, ' '));
    EXPECT_EQ(Pc.AttrAt(4, 2), 0x07);
  }
}

TEST(SimulatedPc, EachMachineStartsClean) {
  host::SimulatedPcOptions Options;
  // Midnight, so that the second machine's tick count is expected to start at 0.
  Options.Start.Hour = 0;
  Options.Start.Minute = 0;
  {
    host::SimulatedPc First{Options};
    Registers Regs;
    // INT 10h function 02h moves the cursor to the 0-based row and column in DX, here 10 and 11,
    // away from the start position.
    Regs.AX = 0x0200;
    Regs.DX = 0x0A0B;
    Intr(0x10, Regs);
    PokeWord(FarPtr{0xB800, 0}, 0x1F41);
    PokeDword(VectorAddress(0x1C), 0x12345678);
    host::RingBell();
    WaitDelayUnits(100);
    // Set after the wait above, so it could run only if it outlived First and saw Second's wait.
    First.OnWait([](uint32_t) { FAIL() << "the observer of an earlier machine ran"; });
    DisableInterrupts();  // left clear
  }
  host::SimulatedPc Second{Options};
  EXPECT_EQ(Second.CharAt(1, 1), ' ');
  EXPECT_EQ(Second.AttrAt(1, 1), 0x07);
  EXPECT_EQ(Second.CursorRow(), 1);
  EXPECT_EQ(Second.CursorColumn(), 1);
  EXPECT_EQ(PeekDword(VectorAddress(0x1C)), 0xF000FF53U);
  EXPECT_EQ(Second.Bells(), 0U);
  EXPECT_EQ(Second.DelayUnitsWaited(), 0U);
  EXPECT_EQ(Second.TickCount(), 0U);
  // 44 units make one tick. Had the cleared interrupt flag outlasted First, the tick would be held
  // and the count would stay 0.
  WaitDelayUnits(44);
  EXPECT_EQ(Second.TickCount(), 1U) << "the tick was not held";
}

TEST(SimulatedPc, TheEnvironmentIsTheOneGiven) {
  host::SimulatedPcOptions Options;
  Options.Environment = {{"GTPATH", "C:\\GT"}};
  const host::SimulatedPc Pc{Options};
  PathText Value;
  ASSERT_EQ(ReadEnvironment(View("GTPATH"), Value), EnvironmentValue::Found);
  EXPECT_EQ(std::string(Value.Bytes, Value.Length), "C:\\GT");
  EXPECT_EQ(ReadEnvironment(View("PATH"), Value), EnvironmentValue::NotSet)
      << "not the process's own";
}

}  // namespace
