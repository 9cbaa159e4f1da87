// DOS drive services: whether a drive can be used, its total and free bytes, and the
// CD-ROM extension's installation check.
#pragma once

#include <stdint.h>

#include "platform/pc.h"
#include "platform/text.h"

/// True when the drive named by the first character of Letter can be used (false for an
/// empty Letter). Probes Letter + ":\eztest.tst" for reading; never creates or keeps it open.
bool DriveReady(ByteView Letter);
/// Total bytes of the drive named by the first character of Letter (either case); 0 for an
/// empty Letter. Asks the extended free-space call, and get disk free space where DOS lacks it.
uint64_t DiskTotalBytes(ByteView Letter);
/// Free bytes of drive number 1 (A) to 26 (Z), asked the same way.
uint64_t DiskFreeBytes(uint8_t DriveNumber);
/// Issues the CD-ROM installation check with Regs and keeps what it returns in them.
void CdRomQuery(Registers& Regs);
