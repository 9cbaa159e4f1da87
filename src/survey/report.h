// The usage report file "kalmex.rpt": two header lines, a boxed table of the drives and the
// lines below it.
#pragma once

#include "bbsconfig/settings.h"
#include "dos/datetime.h"
#include "platform/dosfile.h"
#include "platform/texts/figures.h"
#include "survey/survey.h"

/// The report file's name, in the current folder.
constexpr const char* ReportFileName = "kalmex.rpt";

/// Makes the report file new (one already there, whoever made it, is deleted first) and
/// writes its header and table head; it stays open. Stops the run when the file cannot be
/// made or written.
void OpenReport(const BbsSettings& Settings, const RunDate& Date);
/// Writes a row for each drive of the table that did not stop answering, all three figures
/// of every row in the one unit of the largest Total (RowUnit of it). Nothing happens when
/// no report is open.
void WriteDriveRows(const DriveTable& Table);
/// Writes the table's bottom and shadow lines, once.
void EndReportTable();
/// Writes one line below the table (nothing happens when no report is open).
void AddReportLine(ByteView Line);
/// Ends the table when that is not done yet and writes the report out (nothing happens
/// when none is open). The file stays open, so that the message is read from the very file
/// written, through ReportHandle, and never again by its name.
void CloseReport();
/// The handle of the report file that OpenReport made.
FileHandle ReportHandle();
/// Closes the report file and deletes it by its name; gives the DOS code of the first
/// failure (0 when none). Nothing happens when no report was made.
uint16_t DeleteReport();
