// The lines below the report's table, one per drive (how full, how fast it fills, when it is
// full, and a mark on those close to full), and the warnings for the marked ones.
#pragma once

#include <stdint.h>

#include "dos/datetime.h"
#include "history/forecast.h"
#include "survey/survey.h"

/// The longest line below the table.
constexpr uint32_t DriveLineWidth = 78;
/// Days of the warning when KALMEX_WARN_DAYS does not set them.
constexpr uint32_t DefaultWarnDays = 14;

/// The warning days of KALMEX_WARN_DAYS (0 turns the marks and warnings off); the default
/// when it is not set or holds anything but a decimal number, and in a build without the
/// forecast.
uint32_t ReadWarnDays();

/// True when a drive's line ends with the mark: full within WarnDays, or Spare under 5 % of
/// Total; never when WarnDays is 0.
bool DriveNearlyFull(const SurveyedDrive& Drive, const DriveForecast& Forecast, uint32_t WarnDays);

/// What receives each line (the report's AddReportLine in a run).
using DriveLineWriter = void (*)(ByteView Line);

/// Hands Writer a blank line, a line for each row of the table in drive order, then one for
/// each drive that was left out (one that stopped answering, and those the machine names).
void WriteDriveLines(const DriveTable& Table, const DriveForecasts& Forecasts, const RunDate& Date,
                     uint32_t WarnDays, DriveLineWriter Writer);

/// One warning line on standard error for each marked drive of the table.
void ReportDriveWarnings(const DriveTable& Table, const DriveForecasts& Forecasts,
                         uint32_t WarnDays);
