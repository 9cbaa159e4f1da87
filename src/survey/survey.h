// The drive survey: drives C to Z probed and measured, one row per usable drive.
#pragma once

#include <stdint.h>

#include "platform/pc.h"
#include "platform/text.h"

/// One usable drive's label and byte counts; Used is Total minus Free.
struct DriveUsageRow {
  char Letter = 'C';
  Text<8> Label;
  uint64_t TotalBytes = 0;
  uint64_t UsedBytes = 0;
  uint64_t FreeBytes = 0;
};

/// What receives each row as soon as it is measured.
using RowWriter = void (*)(const DriveUsageRow& Row);

/// The CD-ROM register set of a run: AX = 1500h, every other register 0.
void PrepareCdRomRegisters(Registers& CdRom);
/// Probes drives C to Z in order and hands each usable one's row to Writer before the next
/// letter; CdRom is sent with every CD-ROM check and keeps what each one returns.
void SurveyDrives(Registers& CdRom, RowWriter Writer);
