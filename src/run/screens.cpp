// The run's screens, drawn with the window painter and direct writes.
#include "run/screens.h"

#include "platform/system.h"
#include "run/run.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace {

// Places of the run's windows and the rows of their texts.
constexpr int16_t BannerRow = 12;
constexpr int16_t DateColumn = 23;
constexpr int16_t ProgressCreditRow = 17;
constexpr int16_t MessageRow = 15;
constexpr int16_t ClosingFirstRow = 8;
constexpr int16_t ClosingRowStep = 2;
constexpr int16_t ClockColumn = 48;

// Pauses, in delay units.
constexpr uint16_t ErrorPause = 4000;
constexpr uint16_t MessagePause = 4000;
constexpr uint16_t ClosingPause = 3000;
constexpr uint16_t DissolvePause = 25;

// The cell whose attribute the closing dissolve ends in.
constexpr int16_t RestoreRow = 20;
constexpr int16_t RestoreColumn = 1;

// The maker's credit lines. The year is the current one, taken from the system date text
// (mm-dd-yyyy, characters 7 to 10) each time a line is made.
using CreditText = Text<40>;

void MakeCredit(const char* Opening, const char* Closing, CreditText& Line) {
  Clear(Line);
  Append(Line, Opening);
  Text<10> Date;
  ReadSystemDateText(Date);
  Append(Line, Characters(View(Date), 7, 10));
  Append(Line, Closing);
}

// On the bottom border of the progress frame, strictly between its corners: at most 39
// characters; blanks at both ends keep the border's lines off the text.
void MakeProgressCredit(CreditText& Line) {
  MakeCredit(" (C) ", " the KALMEX developers ", Line);
}

// Every closing line stays inside the closing frame: at most 37 characters.
void MakeClosingCredit(CreditText& Line) {
  MakeCredit("Copyright (C) ", " KALMEX developers", Line);
}

// The closing lines under the one with the year.
constexpr const char* FurtherCredits[] = {
    "Written for the sysops of GT boards",
    "Free to copy and to pass on",
    "Provided as is, without warranty",
};

// Draws a window of the run: dark grey on light grey, layout 0, no shadow, no opening
// animation, no title; Style 8 is the double-line frame, 9 the box of the banner.
void DrawRunWindow(int16_t Top, int16_t Left, int16_t Bottom, int16_t Right, int16_t Style) {
  Window Description;
  Description.Top = Cells(Top);
  Description.Left = Cells(Left);
  Description.Bottom = Cells(Bottom);
  Description.Right = Cells(Right);
  Description.Foreground = TextAttributeForeground;
  Description.Background = TextAttributeBackground;
  Description.Layout = 0;
  Description.Style = Style;
  Description.Shadow = -1;
  Description.Explode = -1;
  PaintWindow(Description);
}

void PrintCentred(int16_t Row, ByteView Line, int16_t Attribute) {
  PrintAt(Row, CentredColumn(Line.Length), Line, Attribute);
}

void PrintClosingLine(int16_t Row, ByteView Line, int16_t Attribute) {
  PrintAt(Row, ClosingCentredColumn(Line.Length), Line, Attribute);
}

// Puts the screen back as the user had it: three dissolve passes, the last in the colour
// found at row 20, then everything blank in white on black.
void RestoreScreen() {
  const uint8_t Restored = AttributeAt(RestoreRow, RestoreColumn);
  DissolveScreen(DissolvePause, 0xFF);
  DissolveScreen(DissolvePause, 0x1F);
  DissolveScreen(DissolvePause, Restored);
  Locate(RestoreRow, RestoreColumn, 1);
  ClearToScreenEnd(1, Restored);
  SetColours(15, 0);
  ClearScreen();
  SetColours(15, 0);
}

}  // namespace

void ShowProgressScreen(ByteView ShortDate, int16_t TextAttribute) {
  int16_t TwentyFourHour = 0;
  int16_t ShowSeconds = 1;
  int16_t Interval = 0;
  int16_t Row = BannerRow;
  int16_t Column = ClockColumn;
  int16_t Attribute = TextAttribute;
  int16_t Direct = 1;
  ClockSetup(TwentyFourHour, ShowSeconds, Interval, Row, Column, Attribute, Direct);

  DrawRunWindow(10, 20, 17, 60, 8);
  DrawRunWindow(11, 21, 13, 59, 9);

  PrintAt(BannerRow, DateColumn, ShortDate, TextAttribute);
  Text<16> Banner;
  Append(Banner, " KALMEX v");
  Append(Banner, VersionText);
  PrintCentred(BannerRow, View(Banner), TextAttribute);
  CreditText Credit;
  MakeProgressCredit(Credit);
  PrintCentred(ProgressCreditRow, View(Credit), TextAttribute);

  int16_t On = 1;
  ClockSwitch(On);
}

void ShowMessageScreen(int16_t Number, ByteView Recipient, int16_t TextAttribute) {
  DrawRunWindow(14, 21, 16, 59, 8);
  Text<320> Line;
  Append(Line, "Writing Msg #");
  AppendDecimal(Line, Number);
  Append(Line, " To ");
  Append(Line, Recipient);
  PrintCentred(MessageRow, View(Line), TextAttribute);
  Delay(MessagePause);
}

void ShowErrorScreen() {
  Beep();
  Beep();
  Beep();
  PrintCentred(12, View("  The GTPATH Evironment variable is not SET "), ErrorAttribute);
  PrintCentred(13, View("  Place 'SET GTPATH=drive:\\path' in your AUTOEXEC.BAT file "),
               ErrorAttribute);
  Delay(ErrorPause);
}

void ShowClosingScreen(int16_t TextAttribute) {
  int16_t Off = 0;
  ClockSwitch(Off);
  SetColours(15, 0);
  ClearScreen();
  DrawRunWindow(7, 20, 17, 58, 8);

  Text<40> Thanks;
  Append(Thanks, "Thank You For Using  KALMEX v");
  Append(Thanks, VersionText);
  int16_t Row = ClosingFirstRow;
  PrintClosingLine(Row, View(Thanks), TextAttribute);
  CreditText Credit;
  MakeClosingCredit(Credit);
  Row += ClosingRowStep;
  PrintClosingLine(Row, View(Credit), TextAttribute);
  for (const char* Further : FurtherCredits) {
    Row += ClosingRowStep;
    PrintClosingLine(Row, View(Further), TextAttribute);
  }
  Delay(ClosingPause);
  RestoreScreen();
}
