// The weekday of a date, the long date, the run date and the time of day with its mark.
#include "dos/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/host/testing/simulated_pc.h"

namespace {

// Copies by Length and not up to a terminator, so a comparison covers exactly the bytes the text
// says it holds.
template <uint32_t Capacity>
std::string Bytes(const Text<Capacity>& Value) {
  return std::string(Value.Bytes, Value.Length);
}

std::string LongDate(int Day, int Month, int Year) {
  Text<40> Long;
  // The text starts out filled, so a case that expects "" passes only if LongDateText empties it;
  // a refused date that left the text alone would show "left over".
  Assign(Long, View("left over"));
  LongDateText(static_cast<int16_t>(Day), static_cast<int16_t>(Month), static_cast<int16_t>(Year),
               Long);
  return Bytes(Long);
}

TEST(DayOfWeek, AgreesWithTheGregorianCalendarOverTheWholeRange) {
  using namespace std::chrono;
  // The ranges run past both ends on purpose: years outside 1980 to 2099, months 0 and 13, and
  // days -1, 0 and 32 must be refused just like 30 February. That makes 131 years by 14 months by
  // 34 days, or 62,356 dates.
  for (int Year = 1975; Year <= 2105; ++Year) {
    for (int Month = 0; Month <= 13; ++Month) {
      for (int Day = -1; Day <= 32; ++Day) {
        const year_month_day Date{year{Year}, month{static_cast<unsigned>(Month)},
                                  day{static_cast<unsigned>(Day)}};
        // Day >= 1 has to be tested here as well as ok(), because chrono leaves the value of a day
        // made from a negative number unspecified. Date.ok() then sorts out month 13 and the days
        // past the end of a month, leap years included.
        const bool Exists = Year >= 1980 && Year <= 2099 && Month >= 1 && Day >= 1 && Date.ok();
        // c_encoding counts from Sunday as 0 to Saturday as 6, so 1 January 1995 gives 0. The
        // value 255 stands for no such date and cannot be mistaken for a weekday.
        const unsigned Expected = Exists ? weekday{sys_days{Date}}.c_encoding() : 255;
        ASSERT_EQ(DayOfWeek(static_cast<int16_t>(Day), static_cast<int16_t>(Month),
                            static_cast<int16_t>(Year)),
                  Expected)
            << Year << "-" << Month << "-" << Day;
      }
    }
  }
}

TEST(LongDateText, NamesWeekdayOrdinalDayMonthAndYear) {
  struct Case {
    int Day, Month, Year;
    const char* Expected;
  };
  // The days 1, 2, 3, 21, 22, 23 and 31 take st, nd or rd, while 11, 12 and 13 take th although
  // they end in the same digits. A year of 95 is read as 1995; a year of 0 becomes 1900, which
  // lies before 1980 and so gives no text.
  const Case Cases[] = {
      {1, 1, 1995, "Sunday, 1st January 1995"},
      {25, 12, 1996, "Wednesday, 25th December 1996"},
      {1, 1, 2000, "Saturday, 1st January 2000"},
      {29, 2, 2000, "Tuesday, 29th February 2000"},
      {31, 12, 2099, "Thursday, 31st December 2099"},
      {1, 1, 1980, "Tuesday, 1st January 1980"},
      {21, 12, 1994, "Wednesday, 21st December 1994"},
      {2, 3, 1995, "Thursday, 2nd March 1995"},
      {22, 3, 1995, "Wednesday, 22nd March 1995"},
      {3, 5, 1995, "Wednesday, 3rd May 1995"},
      {23, 5, 1995, "Tuesday, 23rd May 1995"},
      {11, 9, 1995, "Monday, 11th September 1995"},
      {12, 9, 1995, "Tuesday, 12th September 1995"},
      {13, 9, 1995, "Wednesday, 13th September 1995"},
      {31, 10, 1995, "Tuesday, 31st October 1995"},
      {30, 11, 1995, "Thursday, 30th November 1995"},
      {5, 3, 95, "Sunday, 5th March 1995"},  // a two-digit year is in the 1900s
      {5, 3, 0, ""},                         // 1900
      {1, 1, 2100, ""},
      {31, 12, 1979, ""},
      {30, 2, 1996, ""},
      {29, 2, 1995, ""},
      {0, 1, 1995, ""},
      {1, 13, 1995, ""},
      {1, 0, 1995, ""},
      {32, 1, 1995, ""},
      {-1, 1, 1995, ""},
  };
  for (const Case& Each : Cases) {
    EXPECT_EQ(LongDate(Each.Day, Each.Month, Each.Year), Each.Expected)
        << Each.Day << "." << Each.Month << "." << Each.Year;
  }
}

host::SimulatedPcOptions MachineAt(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  host::SimulatedPcOptions Options;
  Options.Start.Year = Year;
  Options.Start.Month = Month;
  Options.Start.Day = Day;
  Options.Start.Hour = Hour;
  Options.Start.Minute = Minute;
  Options.Start.Second = Second;
  return Options;
}

TEST(ReadRunDate, TakesItsPartsFromTheSystemDate) {
  struct Case {
    int Year, Month, Day;
    const char* ShortDate;
    const char* LongDate;
  };
  // In the year 2100 the two dates part ways: the short one needs just the last two digits of the
  // year and still reads 01/01/00, while the long one is empty because the weekday is known up to
  // 2099.
  const Case Cases[] = {
      {1995, 3, 5, "05/03/95", "Sunday, 5th March 1995"},
      {1994, 12, 21, "21/12/94", "Wednesday, 21st December 1994"},
      {2000, 2, 29, "29/02/00", "Tuesday, 29th February 2000"},
      {2100, 1, 1, "01/01/00", ""},
  };
  for (const Case& Each : Cases) {
    host::SimulatedPc Pc(MachineAt(Each.Year, Each.Month, Each.Day, 10, 0, 0));
    RunDate Date;
    ReadRunDate(Date);
    EXPECT_EQ(Date.Day, Each.Day);
    EXPECT_EQ(Date.Month, Each.Month);
    EXPECT_EQ(Date.Year, Each.Year);
    EXPECT_EQ(Bytes(Date.ShortDate), Each.ShortDate);
    EXPECT_EQ(Bytes(Date.LongDate), Each.LongDate);
  }
}

TEST(TimeOfDayText, KeepsThe24HourHourAndMarksAmOrPm) {
  struct Case {
    int Hour, Minute, Second;
    const char* Expected;
  };
  // The hour is not folded to twelve, so 14:15 keeps its 14 and still gets pm; noon is pm and
  // midnight am. Seconds are dropped, not rounded: 11:59:59 stays 11:59am.
  const Case Cases[] = {
      {0, 5, 0, "00:05am"},    {11, 59, 59, "11:59am"}, {12, 0, 0, "12:00pm"},
      {14, 15, 30, "14:15pm"}, {23, 59, 59, "23:59pm"}, {9, 0, 0, "09:00am"},
      {10, 30, 0, "10:30am"},  {19, 7, 0, "19:07pm"},
  };
  for (const Case& Each : Cases) {
    // The machine has to stand before TimeOfDayText asks for the time, and a new one in each round
    // gives each case its own clock.
    host::SimulatedPc Pc(MachineAt(1995, 1, 1, Each.Hour, Each.Minute, Each.Second));
    Text<7> Time;
    TimeOfDayText(Time);
    EXPECT_EQ(Bytes(Time), Each.Expected);
  }
}

}  // namespace
