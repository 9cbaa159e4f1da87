// The maker's credit lines of the progress and closing screens, with the current year.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// Longest credit line; each one fits inside the frame that holds it.
using CreditText = Text<40>;

/// The credit line on the bottom border of the progress frame (at most 39 characters).
void MakeProgressCredit(CreditText& Line);
/// The credit line with the year on the closing screen (at most 37 characters).
void MakeClosingCredit(CreditText& Line);
/// Number of further closing credit lines, shown after the one with the year.
constexpr uint32_t FurtherCreditCount = 3;
/// One of the further closing credit lines, Index 0 to FurtherCreditCount - 1.
ByteView FurtherCredit(uint32_t Index);
