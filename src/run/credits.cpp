// The maker's credit lines. The year is the current one, taken from the system date text
// (mm-dd-yyyy) each time a line is made, so a run over New Year's Eve shows the new year.
#include "run/credits.h"

#include "platform/system.h"

namespace {

// The four digits of the current year, characters 7 to 10 of the system date text.
void AppendCurrentYear(CreditText& Line) {
  Text<10> Date;
  ReadSystemDateText(Date);
  Append(Line, Characters(View(Date), 7, 10));
}

// A credit line: the fixed opening, the year, the fixed closing.
void MakeCredit(const char* Opening, const char* Closing, CreditText& Line) {
  Clear(Line);
  Append(Line, Opening);
  AppendCurrentYear(Line);
  Append(Line, Closing);
}

// The closing screen's lines under the one with the year.
constexpr const char* FurtherCredits[FurtherCreditCount] = {
    "Written for the sysops of GT boards",
    "Free to copy and to pass on",
    "Provided as is, without warranty",
};

}  // namespace

void MakeProgressCredit(CreditText& Line) {
  // Blanks at both ends keep the border's lines off the text.
  MakeCredit(" (C) ", " the KALMEX developers ", Line);
}

void MakeClosingCredit(CreditText& Line) {
  MakeCredit("Copyright (C) ", " KALMEX developers", Line);
}

ByteView FurtherCredit(uint32_t Index) {
  if (Index >= FurtherCreditCount) {
    return ByteView{};
  }
  return View(FurtherCredits[Index]);
}
