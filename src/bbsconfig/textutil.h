// Text utilities for cleaning BBS values, changing a text in place.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// Removes every character of Set from Line; gives the new length (Line is cut to it).
template <uint32_t Capacity>
uint32_t StripChars(Text<Capacity>& Line, ByteView Set);
/// Overwrites every byte equal to the first of Search with the first of Replacement.
template <uint32_t Capacity>
void ReplaceChar(Text<Capacity>& Line, ByteView Search, ByteView Replacement);
