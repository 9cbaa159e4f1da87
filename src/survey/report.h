// The usage report file "kalmex.rpt": two header lines and a boxed table of the drives.
#pragma once

#include "bbsconfig/settings.h"
#include "dos/datetime.h"
#include "survey/survey.h"

/// The report file's name, in the current folder.
constexpr const char* ReportFileName = "kalmex.rpt";

/// Creates (or empties) the report and writes its header and table head; it stays open.
/// Stops the run when the file cannot be created or written.
void OpenReport(const BbsSettings& Settings, const RunDate& Date);
/// Writes one drive row to the open report (nothing happens when none is open).
void WriteDriveRow(const DriveUsageRow& Row);
/// Writes the table's bottom and shadow lines and closes the report (nothing happens when
/// none is open).
void CloseReport();

/// One figure as a drive row shows it: its field of 13 positions, or "%" and the whole
/// figure when it needs more.
using UsageFigureText = Text<32>;
/// The Total, Used and Spare fields of a drive row, right-aligned as "#,###,###,###": in
/// bytes while TotalBytes is at most 9,999,999,999, else all three truncated to the smallest
/// of KB, MB, GB, TB and PB (units of 1024) in which the total fits, with a blank and the unit.
void FormatUsageFigures(uint64_t TotalBytes, uint64_t UsedBytes, uint64_t FreeBytes,
                        UsageFigureText& Total, UsageFigureText& Used, UsageFigureText& Spare);
