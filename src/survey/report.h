// The usage report file "kalmex.rpt": two header lines, a boxed table of the drives and the
// lines below it.
#pragma once

#include "bbsconfig/settings.h"
#include "dos/datetime.h"
#include "survey/survey.h"

/// The report file's name, in the current folder.
constexpr const char* ReportFileName = "kalmex.rpt";

/// Creates (or empties) the report and writes its header and table head; it stays open.
/// Stops the run when the file cannot be created or written.
void OpenReport(const BbsSettings& Settings, const RunDate& Date);
/// Writes a row for each drive of the table that did not stop answering, all three figures
/// of every row in the one unit of the largest Total (see FormatUsageFigures). Nothing
/// happens when no report is open.
void WriteDriveRows(const DriveTable& Table);
/// Writes the table's bottom and shadow lines, once.
void EndReportTable();
/// Writes one line below the table (nothing happens when no report is open).
void AddReportLine(ByteView Line);
/// Ends the table when that is not done yet and closes the report (nothing happens when
/// none is open).
void CloseReport();

/// Room for the longest figure: "%", twenty digits, six commas, a blank and the unit.
using FieldBuffer = char[32];
/// The decimal digits of Value with a comma between groups of three, written to end just
/// before Buffer[End]; gives them. Buffer needs room for 26 bytes before End.
ByteView GroupedDigits(uint64_t Value, char* Buffer, uint32_t End);

/// One figure as a drive row shows it: its field of 13 positions, or "%" and the whole
/// figure when it needs more.
using UsageFigureText = Text<32>;
/// The Total, Used and Spare fields of a drive row, right-aligned as "#,###,###,###": in
/// bytes while TotalBytes is at most 9,999,999,999, else all three truncated to the smallest
/// of KB, MB, GB, TB and PB (units of 1024) in which the total fits, with a blank and the unit.
void FormatUsageFigures(uint64_t TotalBytes, uint64_t UsedBytes, uint64_t FreeBytes,
                        UsageFigureText& Total, UsageFigureText& Used, UsageFigureText& Spare);
