// The on-screen clock: a time of day redrawn from the BIOS user timer tick (interrupt 1Ch)
// at a fixed place on the screen while the run goes on.
#pragma once

#include <stdint.h>

/// Records the clock's format, interval, place, attribute and write mode; draws nothing.
void ClockSetup(int16_t& TwentyFourHour, int16_t& ShowSeconds, int16_t& Interval, int16_t& Row,
                int16_t& Column, int16_t& Attribute, int16_t& Direct);
/// Not 0 hooks the clock into interrupt 1Ch; 0 unhooks it and blanks its cells.
void ClockSwitch(int16_t& On);
/// The interrupt 1Ch handler that ClockSwitch hooks in: runs the previous handler, then
/// redraws the time every interval-th tick. Only the timer calls it.
void ClockTick();
