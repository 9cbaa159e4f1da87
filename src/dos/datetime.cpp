// Date and time texts: the run date, the long date with weekday and ordinal day, the
// weekday of a date from 1980 to 2099, and the time of day with an am/pm mark.
#include "dos/datetime.h"

#include "platform/system.h"

namespace {

constexpr int16_t FirstYear = 1980;
constexpr int16_t LastYear = 2099;
/// 1 January 1980 was a Tuesday.
constexpr uint32_t FirstYearWeekday = 2;

/// Fixed 9-character name slots, filled with blanks on the right.
constexpr const char* WeekdaySlots =
    "Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ";
constexpr const char* MonthSlots =
    "January  February March    April    May      June     "
    "July     August   SeptemberOctober  November December ";
constexpr uint32_t SlotWidth = 9;

constexpr uint8_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint16_t DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

/// Within 1980 to 2099 every year divisible by 4 is a leap year.
constexpr bool LeapYear(int16_t Year) {
  return Year % 4 == 0;
}

/// The name in a slot, without its trailing blanks.
ByteView SlotName(const char* Slots, uint32_t Slot) {
  ByteView Name{Slots + Slot * SlotWidth, SlotWidth};
  while (Name.Length > 0 && Name.Data[Name.Length - 1] == ' ') {
    --Name.Length;
  }
  return Name;
}

const char* OrdinalSuffix(int16_t Day) {
  switch (Day) {
    case 1:
    case 21:
    case 31:
      return "st";
    case 2:
    case 22:
      return "nd";
    case 3:
    case 23:
      return "rd";
    default:
      return "th";
  }
}

/// The value of a run of decimal digits; 0 when it holds anything else.
int16_t DecimalValue(ByteView Digits) {
  int16_t Value = 0;
  for (uint32_t Index = 0; Index < Digits.Length; ++Index) {
    const uint8_t Digit = ByteAt(Digits, Index);
    if (Digit < '0' || Digit > '9') {
      return 0;
    }
    Value = static_cast<int16_t>(Value * 10 + (Digit - '0'));
  }
  return Value;
}

/// True when Left sorts before Right byte by byte (a proper prefix sorts first).
bool TextBefore(ByteView Left, ByteView Right) {
  for (uint32_t Index = 0; Index < Left.Length && Index < Right.Length; ++Index) {
    if (ByteAt(Left, Index) != ByteAt(Right, Index)) {
      return ByteAt(Left, Index) < ByteAt(Right, Index);
    }
  }
  return Left.Length < Right.Length;
}

}  // namespace

int16_t MonthLength(int16_t Month, int16_t Year) {
  return static_cast<int16_t>(DaysInMonth[Month - 1] + (Month == 2 && LeapYear(Year) ? 1 : 0));
}

uint32_t DayNumber(int16_t Day, int16_t Month, int16_t Year) {
  if (Year < FirstYear || Year > LastYear || Month < 1 || Month > 12 || Day < 1 ||
      Day > MonthLength(Month, Year)) {
    return NoDayNumber;
  }
  const auto YearsSince = static_cast<uint32_t>(Year - FirstYear);
  // Leap years before this one, counted from 1980 itself.
  uint32_t Days = YearsSince * 365 + (YearsSince + 3) / 4;
  Days += DaysBeforeMonth[Month - 1] + (Month > 2 && LeapYear(Year) ? 1 : 0);
  return Days + static_cast<uint32_t>(Day - 1);
}

void ShortDateAfter(int16_t Day, int16_t Month, int16_t Year, uint32_t Days, Text<8>& Short) {
  uint32_t Left = Days;
  while (Left > 0) {
    const auto Step = static_cast<int16_t>(MonthLength(Month, Year) - Day + 1);
    if (Left < static_cast<uint32_t>(Step)) {
      Day = static_cast<int16_t>(Day + Left);
      break;
    }
    Left -= static_cast<uint32_t>(Step);
    Day = 1;
    if (++Month > 12) {
      Month = 1;
      ++Year;
    }
  }
  Clear(Short);
  AppendZeroPadded(Short, static_cast<uint32_t>(Day), 2);
  Append(Short, '/');
  AppendZeroPadded(Short, static_cast<uint32_t>(Month), 2);
  Append(Short, '/');
  AppendZeroPadded(Short, static_cast<uint32_t>(Year % 100), 2);
}

uint8_t DayOfWeek(int16_t Day, int16_t Month, int16_t Year) {
  const uint32_t Days = DayNumber(Day, Month, Year);
  return Days == NoDayNumber ? 255 : static_cast<uint8_t>((FirstYearWeekday + Days) % 7);
}

void LongDateText(int16_t Day, int16_t Month, int16_t Year, Text<40>& Long) {
  Clear(Long);
  if (Year < 100) {
    Year = static_cast<int16_t>(Year + 1900);
  }
  if (Year < FirstYear || Year > LastYear) {
    return;
  }
  const uint8_t Weekday = DayOfWeek(Day, Month, Year);
  if (Weekday > 6) {
    return;
  }
  Append(Long, SlotName(WeekdaySlots, Weekday));
  Append(Long, ", ");
  AppendDecimal(Long, Day);
  Append(Long, OrdinalSuffix(Day));
  Append(Long, ' ');
  Append(Long, SlotName(MonthSlots, static_cast<uint32_t>(Month - 1)));
  Append(Long, ' ');
  AppendDecimal(Long, Year);
}

void ReadRunDate(RunDate& Date) {
  Text<10> System;
  ReadSystemDateText(System);
  const ByteView Whole = View(System);
  const ByteView MonthText = Characters(Whole, 1, 2);
  const ByteView DayText = Characters(Whole, 4, 5);
  Date.Month = DecimalValue(MonthText);
  Date.Day = DecimalValue(DayText);
  Date.Year = DecimalValue(Characters(Whole, 7, 10));

  Clear(Date.ShortDate);
  Append(Date.ShortDate, DayText);
  Append(Date.ShortDate, '/');
  Append(Date.ShortDate, MonthText);
  Append(Date.ShortDate, '/');
  Append(Date.ShortDate, Characters(Whole, 9, 10));

  LongDateText(Date.Day, Date.Month, Date.Year, Date.LongDate);
}

void TimeOfDayText(Text<7>& Time) {
  Text<8> System;
  ReadSystemTimeText(System);
  const ByteView Whole = View(System);
  Assign(Time, Characters(Whole, 1, 5));
  // The hour compared as text with "12": hours 00 to 11 are before noon.
  const bool BeforeNoon = TextBefore(Characters(Whole, 1, 2), View("12"));
  Append(Time, BeforeNoon ? "am" : "pm");
}
