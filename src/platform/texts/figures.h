// The figures of a drive as the usage report and `kalmex --drives` show them, formatted
// alike on both platforms.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// The unit of a drive row's three figures: 0 for bytes while TotalBytes is at most
/// 9,999,999,999, else 1 for KB up to 5 for PB, the smallest in which the total fits. The
/// report gives it the largest Total of its table, so that all its rows share one unit.
uint32_t RowUnit(uint64_t TotalBytes);

/// Room for the longest field: "%", twenty digits, six commas, a blank and the unit.
using FieldBuffer = char[32];

/// The decimal digits of Value with a comma between groups of three, written to end just
/// before Buffer[End]; gives them. Buffer needs room for 26 bytes before End.
ByteView GroupedDigits(uint64_t Value, char* Buffer, uint32_t End);

/// The field of 13 positions of a figure in a row's unit, truncated, made at the end of
/// Buffer: its digits with a comma between groups of three, right-aligned, or "%" and the
/// whole figure when it needs more.
ByteView FigureField(uint64_t Bytes, uint32_t Unit, FieldBuffer& Buffer);

/// One figure as a drive row shows it: its field of 13 positions, or "%" and the whole
/// figure when it needs more.
using UsageFigureText = Text<32>;
/// The Total, Used and Spare fields of a drive row, right-aligned as "#,###,###,###": in
/// bytes while TotalBytes is at most 9,999,999,999, else all three truncated to the smallest
/// of KB, MB, GB, TB and PB (units of 1024) in which the total fits, with a blank and the unit.
void FormatUsageFigures(uint64_t TotalBytes, uint64_t UsedBytes, uint64_t FreeBytes,
                        UsageFigureText& Total, UsageFigureText& Used, UsageFigureText& Spare);
