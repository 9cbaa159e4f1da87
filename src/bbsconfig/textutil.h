// Text utilities for cleaning BBS values, changing a text in place.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// Removes every character of Set from Line, the others keeping their order; gives the new
/// length (Line is cut to it). An empty Line or Set leaves Line as it was.
template <uint32_t Capacity>
uint32_t StripChars(Text<Capacity>& Line, ByteView Set) {
  for (uint32_t SetIndex = 0; SetIndex < Set.Length && Line.Length > 0; ++SetIndex) {
    const char Unwanted = Set.Data[SetIndex];
    uint32_t Kept = 0;
    for (uint32_t Index = 0; Index < Line.Length; ++Index) {
      if (Line.Bytes[Index] != Unwanted) {
        Line.Bytes[Kept++] = Line.Bytes[Index];
      }
    }
    Line.Length = Kept;
  }
  return Line.Length;
}

/// Overwrites every byte equal to the first of Search with the first of Replacement; the
/// length never changes. Nothing happens when either of them is empty.
template <uint32_t Capacity>
void ReplaceChar(Text<Capacity>& Line, ByteView Search, ByteView Replacement) {
  if (Search.Length == 0 || Replacement.Length == 0) {
    return;
  }
  for (uint32_t Index = 0; Index < Line.Length; ++Index) {
    if (Line.Bytes[Index] == Search.Data[0]) {
      Line.Bytes[Index] = Replacement.Data[0];
    }
  }
}
