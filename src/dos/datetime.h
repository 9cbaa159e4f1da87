// Date and time texts: the run date with its short and long forms, the weekday of a date,
// day numbers and the short date some days on, and the time of day with an am/pm mark.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// The date of the run, read once at its start, with its short and long texts.
struct RunDate {
  int16_t Day = 0;
  int16_t Month = 0;
  int16_t Year = 0;
  Text<8> ShortDate;
  Text<40> LongDate;
};

/// Reads the system date once into the run date.
void ReadRunDate(RunDate& Date);
/// "Sunday, 1st January 1995", or an empty text for a date outside 1980 to 2099.
void LongDateText(int16_t Day, int16_t Month, int16_t Year, Text<40>& Long);
/// What DayNumber gives for a date that does not exist or lies outside 1980 to 2099.
constexpr uint32_t NoDayNumber = 0xFFFFFFFF;
/// Days from 1 January 1980 to the date (0 for that day itself), or NoDayNumber.
uint32_t DayNumber(int16_t Day, int16_t Month, int16_t Year);
/// Days in a month (1 to 12) of a year from 1980 to 2099.
int16_t MonthLength(int16_t Month, int16_t Year);
/// The short form "dd/mm/yy" of the day that comes Days after an existing date.
void ShortDateAfter(int16_t Day, int16_t Month, int16_t Year, uint32_t Days, Text<8>& Short);
/// 0 = Sunday to 6 = Saturday, or 255 when the date does not exist.
uint8_t DayOfWeek(int16_t Day, int16_t Month, int16_t Year);
/// "hh:mm" in 24-hour form followed by "am" or "pm".
void TimeOfDayText(Text<7>& Time);
