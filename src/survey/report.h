// The usage report file "kalmex.rpt": two header lines, a boxed table of the drives and the
// lines below it.
#pragma once

#include "bbsconfig/settings.h"
#include "dos/datetime.h"
#include "platform/texts/figures.h"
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
