// Byte strings of fixed capacity and read-only views of bytes: the text type of the
// program's own code, which has no heap. Texts are code page 437 bytes, never converted.
#pragma once

#include <stddef.h>
#include <stdint.h>

/// A read-only run of bytes; it does not own them.
struct ByteView {
  const char* Data = nullptr;
  uint32_t Length = 0;
};

/// A byte string that holds at most Capacity bytes; appends beyond it are cut off.
template <uint32_t Capacity>
struct Text {
  char Bytes[Capacity] = {};
  uint32_t Length = 0;
};

/// Number of bytes before the first NUL of a C string literal.
constexpr uint32_t CStringLength(const char* String) {
  uint32_t Length = 0;
  while (String[Length] != '\0') {
    ++Length;
  }
  return Length;
}

/// A view of a NUL-terminated string, without the NUL.
constexpr ByteView View(const char* String) {
  return ByteView{String, CStringLength(String)};
}

/// A view of the whole of a text.
template <uint32_t Capacity>
constexpr ByteView View(const Text<Capacity>& Source) {
  return ByteView{Source.Bytes, Source.Length};
}

/// The byte at a 0-based index, as an unsigned value.
constexpr uint8_t ByteAt(ByteView Source, uint32_t Index) {
  return static_cast<uint8_t>(Source.Data[Index]);
}

/// Characters From to To (1-based, inclusive) of a view; only those that exist, possibly none.
constexpr ByteView Characters(ByteView Source, uint32_t From, uint32_t To) {
  if (From < 1) {
    From = 1;
  }
  if (To > Source.Length) {
    To = Source.Length;
  }
  if (From > To) {
    return ByteView{Source.Data, 0};
  }
  return ByteView{Source.Data + (From - 1), To - From + 1};
}

/// The view from its 1-based character From to its end (empty when From lies beyond it).
constexpr ByteView CharactersFrom(ByteView Source, uint32_t From) {
  return Characters(Source, From, Source.Length);
}

/// The view without leading and trailing blanks (byte 32 only).
constexpr ByteView Trimmed(ByteView Source) {
  uint32_t Start = 0;
  uint32_t End = Source.Length;
  while (Start < End && Source.Data[Start] == ' ') {
    ++Start;
  }
  while (End > Start && Source.Data[End - 1] == ' ') {
    --End;
  }
  return ByteView{Source.Data + Start, End - Start};
}

/// True when both views hold the same bytes.
constexpr bool SameBytes(ByteView Left, ByteView Right) {
  if (Left.Length != Right.Length) {
    return false;
  }
  for (uint32_t Index = 0; Index < Left.Length; ++Index) {
    if (Left.Data[Index] != Right.Data[Index]) {
      return false;
    }
  }
  return true;
}

/// True when Source begins with Prefix, byte for byte.
constexpr bool StartsWith(ByteView Source, ByteView Prefix) {
  return Prefix.Length <= Source.Length && SameBytes(ByteView{Source.Data, Prefix.Length}, Prefix);
}

/// True when Needle occurs anywhere in Source (an empty needle always does).
constexpr bool Contains(ByteView Source, ByteView Needle) {
  if (Needle.Length > Source.Length) {
    return false;
  }
  for (uint32_t Start = 0; Start + Needle.Length <= Source.Length; ++Start) {
    if (SameBytes(ByteView{Source.Data + Start, Needle.Length}, Needle)) {
      return true;
    }
  }
  return false;
}

/// Empties a text.
template <uint32_t Capacity>
constexpr void Clear(Text<Capacity>& Target) {
  Target.Length = 0;
}

/// Appends bytes, as many as still fit.
template <uint32_t Capacity>
constexpr void Append(Text<Capacity>& Target, ByteView Source) {
  for (uint32_t Index = 0; Index < Source.Length && Target.Length < Capacity; ++Index) {
    Target.Bytes[Target.Length++] = Source.Data[Index];
  }
}

/// Appends one byte when it still fits.
template <uint32_t Capacity>
constexpr void Append(Text<Capacity>& Target, char Byte) {
  if (Target.Length < Capacity) {
    Target.Bytes[Target.Length++] = Byte;
  }
}

/// Appends a NUL-terminated string.
template <uint32_t Capacity>
constexpr void Append(Text<Capacity>& Target, const char* Source) {
  Append(Target, View(Source));
}

/// Replaces the text with the given bytes (cut to the capacity).
template <uint32_t Capacity>
constexpr void Assign(Text<Capacity>& Target, ByteView Source) {
  Target.Length = 0;
  Append(Target, Source);
}

/// Appends to a text's bytes, length and capacity the decimal digits of a magnitude, after a
/// "-" when Negative, with leading zeros to at least Width digits, as many as fit: the one
/// body behind AppendDecimal and AppendZeroPadded of every capacity (out of line, so that no
/// caller carries a copy).
[[gnu::noinline]] constexpr void AppendDigits(char* Bytes, uint32_t& Length, uint32_t Capacity,
                                              uint32_t Magnitude, bool Negative, uint32_t Width) {
  char Digits[10] = {};
  uint32_t Count = 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);
  uint32_t Pads = Width > Count ? Width - Count : 0;
  for (uint32_t Place = Negative ? 0 : 1; Place <= Pads + Count; ++Place) {
    if (Length < Capacity) {
      Bytes[Length++] = Place == 0 ? '-' : Place <= Pads ? '0' : Digits[Count - (Place - Pads)];
    }
  }
}

/// Appends the decimal digits of a value, with a leading "-" when negative.
template <uint32_t Capacity>
constexpr void AppendDecimal(Text<Capacity>& Target, int32_t Value) {
  // Work on the magnitude as unsigned so that INT32_MIN does not overflow.
  uint32_t Magnitude = Value < 0 ? 0U - static_cast<uint32_t>(Value) : static_cast<uint32_t>(Value);
  AppendDigits(Target.Bytes, Target.Length, Capacity, Magnitude, Value < 0, 0);
}

/// Appends the decimal digits of a value with leading zeros to at least Width digits.
template <uint32_t Capacity>
constexpr void AppendZeroPadded(Text<Capacity>& Target, uint32_t Value, uint32_t Width) {
  AppendDigits(Target.Bytes, Target.Length, Capacity, Value, false, Width);
}

/// Copies a view into a buffer as a NUL-terminated string, cut to fit; gives false when cut.
constexpr bool CopyToCString(ByteView Source, char* Buffer, uint32_t BufferSize) {
  if (BufferSize == 0) {
    return false;
  }
  uint32_t Count = Source.Length < BufferSize - 1 ? Source.Length : BufferSize - 1;
  for (uint32_t Index = 0; Index < Count; ++Index) {
    Buffer[Index] = Source.Data[Index];
  }
  Buffer[Count] = '\0';
  return Count == Source.Length;
}
