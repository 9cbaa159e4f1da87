// The figures of a drive as the usage report and `kalmex --drives` show them: Total, Used
// and Spare in fields of 13 positions, in bytes or in the unit that the total needs.
#include "platform/texts/figures.h"

namespace {

/// The width of a figure's field.
constexpr uint32_t NumberFieldWidth = 13;

/// The largest figure that fits the field in bytes ("9,999,999,999"), and in a unit
/// ("99,999,999 KB").
constexpr uint64_t LargestByteFigure = 9999999999;
constexpr uint64_t LargestUnitFigure = 99999999;
/// The units after bytes, each 1024 of the one before. A 64-bit count never needs PB: its
/// largest is 16,777,215 TB.
constexpr const char* UnitLetters = "KMGTP";

}  // namespace

ByteView GroupedDigits(uint64_t Value, char* Buffer, uint32_t End) {
  // Long division of the value's 16-bit words by ten, since the DOS build has no 64-bit
  // division.
  uint16_t Words[4];  // the most significant first
  for (uint32_t Index = 4; Index > 0; --Index) {
    Words[Index - 1] = static_cast<uint16_t>(Value);
    Value >>= 16;
  }
  uint32_t Start = End;
  uint32_t Rest = 0;
  uint32_t InGroup = 0;
  do {
    uint32_t Remainder = 0;
    Rest = 0;
    for (uint16_t& Word : Words) {
      const uint32_t Part = Remainder << 16 | Word;
      Word = static_cast<uint16_t>(Part / 10);
      Remainder = Part % 10;
      Rest |= Word;
    }
    if (InGroup == 3) {
      Buffer[--Start] = ',';
      InGroup = 0;
    }
    Buffer[--Start] = static_cast<char>('0' + Remainder);
    ++InGroup;
  } while (Rest != 0);
  return ByteView{Buffer + Start, End - Start};
}

uint32_t RowUnit(uint64_t TotalBytes) {
  uint32_t Unit = 0;
  if (TotalBytes > LargestByteFigure) {
    do {
      ++Unit;
      TotalBytes >>= 10;
    } while (TotalBytes > LargestUnitFigure && Unit < 5);
  }
  return Unit;
}

ByteView FigureField(uint64_t Bytes, uint32_t Unit, FieldBuffer& Buffer) {
  uint32_t Start = sizeof Buffer;
  if (Unit != 0) {
    Buffer[--Start] = 'B';
    Buffer[--Start] = UnitLetters[Unit - 1];
    Buffer[--Start] = ' ';
  }
  for (uint32_t Step = 0; Step < Unit; ++Step) {
    Bytes >>= 10;
  }
  Start -= GroupedDigits(Bytes, Buffer, Start).Length;

  if (sizeof Buffer - Start > NumberFieldWidth) {
    Buffer[--Start] = '%';
  }
  while (sizeof Buffer - Start < NumberFieldWidth) {
    Buffer[--Start] = ' ';
  }
  return ByteView{Buffer + Start, static_cast<uint32_t>(sizeof Buffer - Start)};
}

void FormatUsageFigures(uint64_t TotalBytes, uint64_t UsedBytes, uint64_t FreeBytes,
                        UsageFigureText& Total, UsageFigureText& Used, UsageFigureText& Spare) {
  const uint32_t Unit = RowUnit(TotalBytes);
  FieldBuffer Buffer;
  Assign(Total, FigureField(TotalBytes, Unit, Buffer));
  Assign(Used, FigureField(UsedBytes, Unit, Buffer));
  Assign(Spare, FigureField(FreeBytes, Unit, Buffer));
}
