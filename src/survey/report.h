// The usage report file "kalmex.rpt": two header lines and a boxed table of the drives.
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
/// Writes one drive row to the open report (nothing happens when none is open).
void WriteDriveRow(const DriveUsageRow& Row);
/// Writes the table's bottom and shadow lines and closes the report (nothing happens when
/// none is open).
void CloseReport();
