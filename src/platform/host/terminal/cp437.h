// Code page 437, the PC's character set, as the terminal shows it: every byte as a Unicode
// glyph, and a plain ASCII stand-in for terminals that cannot show Unicode. Host-only.
#pragma once

#include <cstdint>

namespace host {

/// The glyph of every byte 0-255 (00h as a blank, 01h as U+263A, ...); never a control code.
extern const char32_t Cp437ToUnicode[256];

/// A printable ASCII character (20h-7Eh) that stands in for the glyph of a byte.
extern const char Cp437ToAscii[256];

}  // namespace host
