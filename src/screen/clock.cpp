// The on-screen clock: its settings, the timer hook, and the time of day drawn from the
// BIOS tick count on every interval-th tick.
#include "screen/clock.h"

#include "platform/pc.h"
#include "screen/video_page.h"

namespace {

constexpr uint8_t TimerTickInterrupt = 0x1C;
constexpr uint8_t DefaultInterval = 9;
constexpr uint8_t LongestInterval = 255;
constexpr uint8_t DefaultRows = 25;
constexpr uint16_t StatusPortFromCrtPort = 6;
constexpr uint8_t LastTextMode = 3;

// Half-ticks of an hour, a minute and a second at the timer's rate.
constexpr uint32_t HalfTicksPerHour = 32771;
constexpr uint32_t HalfTicksPerMinute = 546;
constexpr uint32_t HalfTicksPerSecond = 9;

// Places in the clock face: "hh:mm:ssxm".
constexpr uint32_t HoursPlace = 0;
constexpr uint32_t MinutesPlace = 3;
constexpr uint32_t SecondsPlace = 6;
constexpr uint32_t FaceLength = 10;

// The clock state. While the clock is on, the timer handler reads it between any two
// steps of the run; the run changes it only with interrupts disabled.
struct ClockState {
  uint8_t Length = 10;
  uint16_t MarkPlace = 8;
  char Face[FaceLength] = {'0', '0', ':', '0', '0', ':', '0', '0', 'x', 'm'};
  uint8_t Row = 1;
  uint8_t Column = 0;
  uint8_t Attribute = 0x07;
  uint8_t Interval = DefaultInterval;
  bool ShowSeconds = true;
  bool Direct = true;
  uint8_t Countdown = 1;
  bool On = false;
  uint32_t SavedVector = 0;
  // Fixed at switch-on: where the first character lies, the status port, and how many
  // cells from there to the end of the screen (0 when the place is off the screen).
  uint16_t Segment = 0;
  uint16_t Offset = 0;
  uint16_t StatusPort = 0;
  uint32_t Room = 0;
};

ClockState Clock;

void StoreTwoDigits(uint32_t Place, uint32_t Value) {
  Clock.Face[Place] = static_cast<char>('0' + Value / 10);
  Clock.Face[Place + 1] = static_cast<char>('0' + Value % 10);
}

// Cells of the clock that lie on the screen.
uint32_t ShownCells() {
  return Clock.Length < Clock.Room ? Clock.Length : Clock.Room;
}

void WriteFace(const char* Characters, bool Direct) {
  const uint32_t Cells = ShownCells();
  for (uint32_t Index = 0; Index < Cells; ++Index) {
    if (!Direct) {
      WaitForRetrace(Clock.StatusPort);
    }
    const FarPtr Cell{Clock.Segment, static_cast<uint16_t>(Clock.Offset + Index * 2)};
    PokeWord(Cell, MakeWord(Clock.Attribute, static_cast<uint8_t>(Characters[Index])));
  }
}

// Writes the time of day of the BIOS tick count into the face.
void ComposeFace() {
  const uint32_t Ticks =
      PeekWord(BiosData(BiosDataArea::TickCount)) |
      (static_cast<uint32_t>(PeekByte(BiosData(BiosDataArea::TickCount + 2))) << 16);
  const uint32_t HalfTicks = Ticks / 2;
  uint32_t Hours = HalfTicks / HalfTicksPerHour;
  uint32_t Rest = HalfTicks % HalfTicksPerHour;
  uint32_t Minutes = Rest / HalfTicksPerMinute;
  Rest %= HalfTicksPerMinute;
  if (Clock.ShowSeconds) {
    uint32_t Seconds = Rest / HalfTicksPerSecond;
    while (Seconds >= 60) {
      Seconds -= 60;
      ++Minutes;
    }
    StoreTwoDigits(SecondsPlace, Seconds);
  }
  while (Minutes >= 60) {
    Minutes -= 60;
    ++Hours;
  }
  StoreTwoDigits(MinutesPlace, Minutes);
  if (Hours >= 24) {
    Hours = 0;
  }
  if (Clock.MarkPlace != 0) {
    Clock.Face[Clock.MarkPlace] = Hours < 12 ? 'a' : 'p';
    Clock.Face[Clock.MarkPlace + 1] = 'm';
    if (Hours == 0) {
      Hours = 12;
    } else if (Hours > 12) {
      Hours -= 12;
    }
  }
  StoreTwoDigits(HoursPlace, Hours);
  if (Clock.Face[HoursPlace] == '0') {
    Clock.Face[HoursPlace] = ' ';
  }
}

}  // namespace

void ClockSetup(int16_t& TwentyFourHour, int16_t& ShowSeconds, int16_t& Interval, int16_t& Row,
                int16_t& Column, int16_t& Attribute, int16_t& Direct) {
  DisableInterrupts();
  Clock.ShowSeconds = ShowSeconds != 0;
  if (TwentyFourHour != 0) {
    Clock.Length = Clock.ShowSeconds ? 8 : 5;
    Clock.MarkPlace = 0;
  } else {
    Clock.Length = Clock.ShowSeconds ? 10 : 7;
    Clock.MarkPlace = Clock.ShowSeconds ? 8 : 5;
  }
  // The separators the format shows; a mark of an earlier format may lie on the second.
  Clock.Face[2] = ':';
  Clock.Face[5] = ':';
  if (Interval < 1) {
    Clock.Interval = DefaultInterval;
  } else {
    Clock.Interval = Interval > LongestInterval ? LongestInterval : static_cast<uint8_t>(Interval);
  }
  Clock.Row = LowByte(static_cast<uint16_t>(Row));
  Clock.Column = LowByte(static_cast<uint16_t>(Column));
  if (Clock.Row == 0 && Clock.Column == 0) {
    Clock.Row = 1;
  }
  Clock.Attribute = LowByte(static_cast<uint16_t>(Attribute));
  Clock.Direct = Direct != 0;
  EnableInterrupts();
}

void ClockSwitch(int16_t& On) {
  if (On == 0) {
    if (!Clock.On) {
      return;
    }
    DisableInterrupts();
    Clock.On = false;
    PokeDword(VectorAddress(TimerTickInterrupt), Clock.SavedVector);
    EnableInterrupts();
    char Blanks[FaceLength];
    for (char& Blank : Blanks) {
      Blank = ' ';
    }
    WriteFace(Blanks, true);
    return;
  }
  if (Clock.On) {
    return;
  }
  const uint16_t Columns = PeekWord(BiosData(BiosDataArea::Columns));
  const uint8_t LastRow = PeekByte(BiosData(BiosDataArea::RowsMinusOne));
  const uint32_t Rows = LastRow == 0 ? DefaultRows : LastRow + 1U;
  const uint16_t PageOffset = PeekWord(BiosData(BiosDataArea::PageOffset));
  const auto StatusPort =
      static_cast<uint16_t>(PeekWord(BiosData(BiosDataArea::CrtPort)) + StatusPortFromCrtPort);
  const uint32_t TickHandler = InterruptEntry(ClockTick);

  DisableInterrupts();
  if (Clock.Column == 0) {
    const int32_t RightPlace = static_cast<int32_t>(Columns) - Clock.Length;
    Clock.Column = RightPlace > 0 && RightPlace <= 255 ? static_cast<uint8_t>(RightPlace) : 0;
  }
  // A place off the screen draws nothing; one near its end draws the cells up to the end.
  Clock.Room = 0;
  if (Clock.Row >= 1 && Clock.Row <= Rows && Clock.Column >= 1 && Clock.Column <= Columns) {
    Clock.Room = (Rows - Clock.Row) * Columns + (Columns - Clock.Column + 1U);
  }
  Clock.Offset =
      static_cast<uint16_t>((Clock.Row - 1) * Columns * 2 + (Clock.Column - 1) * 2 + PageOffset);
  Clock.StatusPort = StatusPort;
  Clock.Segment = StatusPort == ColourStatusPort ? ColourVideoSegment : MonoVideoSegment;
  Clock.Countdown = 1;
  Clock.SavedVector = PeekDword(VectorAddress(TimerTickInterrupt));
  PokeDword(VectorAddress(TimerTickInterrupt), TickHandler);
  Clock.On = true;
  EnableInterrupts();
}

void ClockTick() {
  CallInterruptVector(Clock.SavedVector);
  --Clock.Countdown;
  if (Clock.Countdown != 0) {
    return;
  }
  const uint8_t Mode = PeekByte(BiosData(BiosDataArea::VideoMode));
  if (Mode <= LastTextMode || Mode == MonochromeMode) {
    ComposeFace();
    WriteFace(Clock.Face, Clock.Direct);
  }
  Clock.Countdown = Clock.Interval;
}
