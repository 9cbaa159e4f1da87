// The run's screens: the progress screen with its clock, the message line, the error screen
// and the closing screen with its dissolve. Each draws its windows and texts in full.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// Every text of the progress, message and closing screens: dark grey on light grey.
constexpr int16_t TextAttributeForeground = 8;
constexpr int16_t TextAttributeBackground = 7;
/// The two lines of the error screen: bright white on red.
constexpr int16_t ErrorAttribute = 0x4F;

/// Sets the clock up, draws the progress frame and banner box with the run date, the
/// banner and the credit line, then switches the clock on.
void ShowProgressScreen(ByteView ShortDate, int16_t TextAttribute);
/// Draws the message box with "Writing Msg #<Number> To <Recipient>" centred on row 15,
/// then pauses about five seconds.
void ShowMessageScreen(int16_t Number, ByteView Recipient, int16_t TextAttribute);
/// Beeps three times, shows the two lines that say GTPATH is not set and pauses.
void ShowErrorScreen();
/// Switches the clock off, shows the closing frame with its five lines, pauses, dissolves
/// the screen and leaves it cleared in white on black.
void ShowClosingScreen(int16_t TextAttribute);

/// The column from which a text of Length bytes is centred: 40 - Length div 2.
constexpr int16_t CentredColumn(uint32_t Length) {
  return static_cast<int16_t>(40 - static_cast<int32_t>(Length / 2));
}
/// The same on the closing screen: 39 - Length div 2.
constexpr int16_t ClosingCentredColumn(uint32_t Length) {
  return static_cast<int16_t>(39 - static_cast<int32_t>(Length / 2));
}
