// The on-screen clock on the simulated PC: the time texts, where and how often it draws,
// the hook into interrupt 1Ch and its removal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

constexpr std::uint8_t TimerTick = 0x1C;

struct Settings {
  int16_t TwentyFourHour = 0;
  int16_t ShowSeconds = 1;
  int16_t Interval = 1;
  int16_t Row = 12;
  int16_t Column = 48;
  int16_t Attribute = 0x78;
  int16_t Direct = 1;
};

void SetUpClock(Settings Given) {
  ClockSetup(Given.TwentyFourHour, Given.ShowSeconds, Given.Interval, Given.Row, Given.Column,
             Given.Attribute, Given.Direct);
}

void Switch(int16_t On) {
  ClockSwitch(On);
}

// What a handler hooked in before the clock saw when it ran.
struct Earlier {
  std::uint32_t Calls = 0;
  std::uint32_t SetTicksTo = 0;  // the earlier handler sets the tick count: 0 leaves it
};
Earlier Previous;

void EarlierHandler() {
  ++Previous.Calls;
  if (Previous.SetTicksTo != 0) {
    PokeDword(BiosData(BiosDataArea::TickCount), Previous.SetTicksTo);
  }
}

class ClockTest : public ScreenTest {
 protected:
  ClockTest() { Previous = Earlier{}; }
  ~ClockTest() override { Switch(0); }

  // The clock text after one redraw at a tick count (even counts: the next tick gives the
  // same half-ticks whether or not it has counted itself yet).
  std::string ShownAt(std::uint32_t Ticks, int Length) {
    Pc.SetTickCount(Ticks);
    Pc.Tick();
    return Pc.TextAt(12, 48, Length);
  }
};

TEST_F(ClockTest, ShowsTheTimeOfTheTickCountInEachFormat) {
  struct Case {
    int16_t TwentyFourHour, ShowSeconds;
    std::uint32_t Ticks;
    std::string Shown;
  };
  // Half-ticks: 32771 an hour, 546 a minute, 9 a second.
  const Case Cases[] = {
      {0, 1, 857632, " 1:05:07pm"},  // 13 h 5 min 7 s
      {0, 1, 0, "12:00:00am"},       // midnight
      {1, 1, 0, " 0:00:00"},
      {0, 1, 2 * 32771 * 12, "12:00:00pm"},  // noon keeps its 12
      {0, 1, 2 * (32771 * 23 + 546 * 5 + 9 * 7), "11:05:07pm"},
      {0, 0, 2 * (32771 * 9 + 546 * 5), " 9:05am"},  // the mark follows the minutes
      {1, 0, 2 * (32771 * 13 + 546 * 5), "13:05"},
      {1, 1, 857632, "13:05:07"},
      {1, 1, 2 * 546 * 15, " 0:15:00"},                         // a quarter past midnight
      {0, 1, 2 * (546 * 59 + 540), " 1:00:00am"},               // 60 seconds carry into the hour
      {0, 1, 2 * 32760, " 1:00:00am"},                          // 60 minutes carry into the hour
      {0, 1, 2 * (32771 * 23 + 546 * 59 + 540), "12:00:00am"},  // hour 24 is midnight
      {1, 1, 2 * (32771 * 23 + 546 * 59 + 540), " 0:00:00"},
      {1, 0, 2 * (32771 * 21 + 546 * 59 + 539), "21:59"},
  };
  for (const Case& Each : Cases) {
    Settings Given;
    Given.TwentyFourHour = Each.TwentyFourHour;
    Given.ShowSeconds = Each.ShowSeconds;
    SetUpClock(Given);
    Switch(1);
    const int Length = static_cast<int>(Each.Shown.size());
    EXPECT_EQ(ShownAt(Each.Ticks, Length), Each.Shown) << "tick count " << Each.Ticks;
    for (int Column = 48; Column < 48 + Length; ++Column) {
      EXPECT_EQ(Pc.AttrAt(12, Column), 0x78);
    }
    EXPECT_EQ(Pc.CharAt(12, 48 + Length), ' ') << "drew past its length";
    Switch(0);
  }
}

TEST_F(ClockTest, RedrawsOnTheFirstTickAndThenEveryIntervalTicks) {
  struct Case {
    int16_t Interval;
    std::uint32_t Every;
  };
  const Case Cases[] = {{1, 1}, {3, 3}, {0, 9}, {9, 9}, {255, 255}, {300, 255}, {-4, 9}};
  for (const Case& Each : Cases) {
    Settings Given;
    Given.Interval = Each.Interval;
    SetUpClock(Given);
    Switch(1);
    std::vector<std::uint32_t> Redraws;
    for (std::uint32_t Tick = 1; Tick <= 2 * Each.Every + 1; ++Tick) {
      PokeWord(FarPtr{ColourVideoSegment, (11 * 80 + 47) * 2}, MakeWord(0x07, '#'));
      Pc.Tick();
      if (Pc.CharAt(12, 48) != '#') {
        Redraws.push_back(Tick);
      }
    }
    EXPECT_EQ(Redraws, (std::vector<std::uint32_t>{1, 1 + Each.Every, 1 + 2 * Each.Every}))
        << "interval " << Each.Interval;
    Switch(0);
  }
}

TEST_F(ClockTest, TheEarlierHandlerRunsFirstOnEveryTick) {
  PokeDword(VectorAddress(TimerTick), InterruptEntry(EarlierHandler));
  SetUpClock(Settings{});
  Switch(1);
  // The earlier handler sets the time; a clock that ran before it would show midnight.
  Previous.SetTicksTo = 857632;
  Pc.SetTickCount(0);
  Pc.Tick();
  EXPECT_EQ(Pc.TextAt(12, 48, 10), " 1:05:07pm");
  Previous.SetTicksTo = 2 * 32771 * 2;
  Pc.Tick();
  EXPECT_EQ(Pc.TextAt(12, 48, 10), " 2:00:00am");
  Pc.Tick();
  EXPECT_EQ(Previous.Calls, 3U);
  Switch(0);
  Pc.Tick(2);
  EXPECT_EQ(Previous.Calls, 5U) << "the earlier handler is back in the vector";
}

TEST_F(ClockTest, SwitchingOffRestoresTheVectorAndBlanksExactlyTheClockCells) {
  const std::uint32_t Vector = InterruptEntry(EarlierHandler);
  PokeDword(VectorAddress(TimerTick), Vector);
  SetUpClock(Settings{});
  FillPattern();
  const Screen Before = Snapshot(Pc);
  Switch(1);
  EXPECT_NE(PeekDword(VectorAddress(TimerTick)), Vector);
  Switch(1);  // a second switch-on must not save the clock's own entry
  Pc.Tick(4);
  Switch(0);
  EXPECT_EQ(PeekDword(VectorAddress(TimerTick)), Vector);
  Pc.Tick(20);  // no redraw after the blanking
  Switch(0);
  const Screen After = Snapshot(Pc);
  for (int Row = 1; Row <= Rows; ++Row) {
    for (int Column = 1; Column <= Columns; ++Column) {
      const bool Clock = Row == 12 && Column >= 48 && Column <= 57;
      const Cell Expected = Clock ? Cell{' ', 0x78} : Before[Row][Column];
      ASSERT_EQ(After[Row][Column], Expected) << Place(Row, Column);
    }
  }
  EXPECT_EQ(Previous.Calls, 24U);
}

TEST_F(ClockTest, SwitchingOffAClockThatIsOffTouchesNothing) {
  PokeDword(VectorAddress(TimerTick), 0x12345678);
  FillPattern();
  const Screen Before = Snapshot(Pc);
  Switch(0);
  EXPECT_EQ(PeekDword(VectorAddress(TimerTick)), 0x12345678U);
  EXPECT_EQ(Snapshot(Pc), Before);
}

TEST_F(ClockTest, DrawsOnlyAtAPlaceOnTheScreen) {
  struct Case {
    int16_t Row, Column, TwentyFourHour;
    int ShownRow, ShownColumn, Cells;  // Cells 0: nothing drawn
  };
  const Case Cases[] = {
      {5, 0, 0, 5, 70, 10},  // column 0: 80 columns less ten characters, so 70 to 79
      {0, 0, 1, 1, 72, 8},   // row and column 0: row 1, at the right
      {0, 48, 0, 0, 0, 0},   // row 0 with a column: off the screen
      {26, 10, 0, 0, 0, 0},   {12, 85, 0, 0, 0, 0},  // a column past the end
      {25, 75, 0, 25, 75, 6},  // runs into the end of the screen: stops at the last cell
  };
  for (const Case& Each : Cases) {
    Settings Given;
    Given.Row = Each.Row;
    Given.Column = Each.Column;
    Given.TwentyFourHour = Each.TwentyFourHour;
    SetUpClock(Given);
    FillPattern();
    const std::vector<std::uint8_t> Before = SegmentBytes(ColourVideoSegment);
    Switch(1);
    Pc.Tick();
    const std::vector<std::uint8_t> After = SegmentBytes(ColourVideoSegment);
    Switch(0);
    // Nothing changes in the whole video segment but the clock's own cells.
    const int First = (Each.ShownRow - 1) * Columns + Each.ShownColumn - 1;
    for (int Offset = 0; Offset < 0x10000; ++Offset) {
      const int Index = Offset / 2;
      const bool Clock = Each.Cells > 0 && Index >= First && Index < First + Each.Cells;
      if (Clock) {
        if (Offset % 2 == 1) {
          EXPECT_EQ(After[Offset], 0x78) << "offset " << Offset;
        } else {
          EXPECT_NE(std::string(" 0123456789:apm").find(static_cast<char>(After[Offset])),
                    std::string::npos)
              << "offset " << Offset;
        }
      } else {
        ASSERT_EQ(After[Offset], Before[Offset])
            << "clock at " << Place(Each.Row, Each.Column) << ", offset " << Offset;
      }
    }
  }
}

TEST_F(ClockTest, InAGraphicsModeTheClockDrawsNothing) {
  SetUpClock(Settings{});
  FillPattern();
  const Screen Before = Snapshot(Pc);
  Switch(1);
  PokeByte(BiosData(BiosDataArea::VideoMode), 0x13);
  Pc.Tick(3);
  EXPECT_EQ(Snapshot(Pc), Before);
  PokeByte(BiosData(BiosDataArea::VideoMode), 0x03);
  Pc.SetTickCount(857632);
  Pc.Tick();
  EXPECT_EQ(Pc.TextAt(12, 48, 10), " 1:05:07pm");
}

TEST_F(ClockTest, ASetupWhileOnChangesTheNextRedrawButNotThePlace) {
  Settings Short;
  Short.ShowSeconds = 0;
  SetUpClock(Short);
  Switch(1);
  EXPECT_EQ(ShownAt(857632, 7), " 1:05pm");
  Settings Long;
  Long.Row = 3;
  Long.Column = 3;
  Long.Attribute = 0x1F;
  SetUpClock(Long);
  EXPECT_EQ(ShownAt(857632, 10), " 1:05:07pm");
  EXPECT_EQ(Pc.AttrAt(12, 57), 0x1F);
  Settings TwentyFour;
  TwentyFour.TwentyFourHour = 1;
  SetUpClock(TwentyFour);
  EXPECT_EQ(ShownAt(857632, 10), "13:05:07pm") << "only the first eight cells are redrawn";
}

TEST(ClockAdapterTest, OnTheCgaTheClockWaitsForTheRetraceUnlessDirect) {
  host::SimulatedPcOptions Options;
  Options.VideoAdapter = host::Adapter::Cga;
  host::SimulatedPc Pc(Options);
  for (const int16_t Direct : {0, 1}) {
    Settings Given;
    Given.Direct = Direct;
    SetUpClock(Given);
    Switch(1);
    Pc.SetTickCount(857632);
    const int Before = StatusPortPhase(0x3DA);
    Pc.Tick();
    const int Reads = StatusReadsBetween(Before, StatusPortPhase(0x3DA));
    EXPECT_EQ(Pc.TextAt(12, 48, 10), " 1:05:07pm");
    Switch(0);
    EXPECT_EQ(Pc.TextAt(12, 48, 10), std::string(10, ' '));
    // Ten characters, each after a wait of two or three reads: 20 or 21, modulo 16.
    if (Direct == 0) {
      EXPECT_GE(Reads, 4);
      EXPECT_LE(Reads, 5);
    } else {
      EXPECT_EQ(Reads, 0);
    }
  }
}

TEST(ClockAdapterTest, MonochromeClockDrawsIntoItsSegment) {
  host::SimulatedPcOptions Options;
  Options.VideoAdapter = host::Adapter::Monochrome;
  host::SimulatedPc Pc(Options);
  SetUpClock(Settings{});
  Switch(1);
  Pc.SetTickCount(857632);
  Pc.Tick();
  EXPECT_EQ(Pc.TextAt(12, 48, 10), " 1:05:07pm");
  EXPECT_EQ(PeekByte(FarPtr{MonoVideoSegment, (11 * 80 + 48) * 2}), '1');
  Switch(0);
}

}  // namespace
}  // namespace screentest
