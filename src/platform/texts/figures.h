// The figures of a drive as the usage report and `kalmex --drives` show them, formatted
// alike on both platforms.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// One figure as a drive row shows it: its field of 13 positions, or "%" and the whole
/// figure when it needs more.
using UsageFigureText = Text<32>;
/// The Total, Used and Spare fields of a drive row, right-aligned as "#,###,###,###": in
/// bytes while TotalBytes is at most 9,999,999,999, else all three truncated to the smallest
/// of KB, MB, GB, TB and PB (units of 1024) in which the total fits, with a blank and the unit.
void FormatUsageFigures(uint64_t TotalBytes, uint64_t UsedBytes, uint64_t FreeBytes,
                        UsageFigureText& Total, UsageFigureText& Used, UsageFigureText& Spare);
