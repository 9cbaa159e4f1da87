// DOS drive services: whether a drive can be used, its total and free bytes, its volume
// serial, and the CD-ROM extension's installation check.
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
/// The total (Total true) or free bytes of drive number 1 (A) to 26 (Z) into Bytes, asked as
/// above; false, with Bytes 0, when neither call answered (the drive is not ready).
bool ReadDiskBytes(uint8_t DriveNumber, bool Total, uint64_t& Bytes);
/// The volume serial of drive number 1 (A) to 26 (Z) from get disk serial number (INT 21h
/// AX=6900h) into Serial: 0 when DOS lacks the call or the disk has none; false only when
/// the drive is not ready.
bool ReadDiskSerial(uint8_t DriveNumber, uint32_t& Serial);
/// Issues the CD-ROM installation check with Regs and keeps what it returns in them.
void CdRomQuery(Registers& Regs);
