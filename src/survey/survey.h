// The drive survey: drives C to Z probed and measured into the drive table, which the
// report's rows, the history and the forecast read.
#pragma once

#include <stdint.h>

#include "platform/pc.h"
#include "platform/text.h"

// The DOS build may leave the history out, or the forecast from it, where its 64 KB segment
// has no room for them: KALMEX_DRIVE_HISTORY and KALMEX_DRIVE_FORECAST set to 0.
#ifndef KALMEX_DRIVE_HISTORY
#define KALMEX_DRIVE_HISTORY 1
#endif
#ifndef KALMEX_DRIVE_FORECAST
#define KALMEX_DRIVE_FORECAST 1
#endif
// The DOS build names no host folder in the lines below the table: KALMEX_DRIVE_FOLDERS 0.
#ifndef KALMEX_DRIVE_FOLDERS
#define KALMEX_DRIVE_FOLDERS 1
#endif
constexpr bool KeepsDriveHistory = KALMEX_DRIVE_HISTORY != 0;
constexpr bool NamesDriveFolders = KALMEX_DRIVE_FOLDERS != 0;
constexpr bool MakesDriveForecast = KeepsDriveHistory && KALMEX_DRIVE_FORECAST != 0;

/// Letters C to Z: the most drives a table holds.
constexpr uint32_t MaxSurveyedDrives = 24;

/// One drive the survey looked at: its figures (Used is Total minus Free) and its volume
/// serial (0 where DOS gives none). StoppedAnswering marks a drive that answered the
/// readiness probe and then not one of its measurements: it has no figures and no row.
struct SurveyedDrive {
  char Letter = 'C';
  bool CdRom = false;
  bool StoppedAnswering = false;
  uint32_t Serial = 0;
  uint64_t TotalBytes = 0;
  uint64_t UsedBytes = 0;
  uint64_t FreeBytes = 0;
};

/// The drives that answered the readiness probe, in letter order.
struct DriveTable {
  SurveyedDrive Drives[MaxSurveyedDrives];
  uint32_t Count = 0;
};

/// The CD-ROM register set of a run: AX = 1500h, every other register 0.
void PrepareCdRomRegisters(Registers& CdRom);
/// Probes drives C to Z in order and fills Table afresh; CdRom is sent with every CD-ROM
/// check and keeps what each one returns.
void SurveyDrives(Registers& CdRom, DriveTable& Table);
/// The label of a drive's row: "C: HDDSK" or "E: CDROM".
void DriveLabel(const SurveyedDrive& Drive, Text<8>& Label);
