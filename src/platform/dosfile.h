// The DOS file API: handle-based open, create, read, write, seek, truncate, close, delete
// and region locks. Every call returns 0 or a DOS error code; a failed call also sets the
// extended error that INT 21h AX=5900h reports. No call ever prompts the user. A path that
// holds a byte below 20h (a NUL or another control byte) is refused with PathNotFound
// before anything is opened.
#pragma once

#include <stdint.h>

#include "platform/text.h"

/// DOS error codes the program meets, and the program's own refusals above them.
namespace DosError {
constexpr uint16_t None = 0;
constexpr uint16_t InvalidFunction = 1;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t DriveNotReady = 21;
constexpr uint16_t GeneralFailure = 31;
constexpr uint16_t LockViolation = 33;
constexpr uint16_t DiskFull = 39;
constexpr uint16_t FileExists = 80;
// The program's own reasons to stop, reported like file errors.
constexpr uint16_t MessageAreaFull = 0x100;  // no further message number fits
constexpr uint16_t NoMessageArea = 0x101;    // gt.cnf names no message area
constexpr uint16_t PostingUndone = 0x102;    // an unfinished posting was put back (no stop)
constexpr uint16_t BaseChanged = 0x103;      // the base grew after an unfinished posting
constexpr uint16_t HistoryDamaged = 0x104;   // bad or torn history records were passed over
}  // namespace DosError

/// The text that the error report shows for a code, for instance "File not found".
ByteView DosErrorText(uint16_t Code);

using FileHandle = uint16_t;

enum class OpenAccess : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class SeekOrigin : uint8_t { Start = 0, Current = 1, End = 2 };

/// Paths are DOS paths ("C:\GT\gt.cnf") or, without a drive letter, paths of the machine.
uint16_t DosOpen(ByteView Path, OpenAccess Access, FileHandle& Handle);
/// Creates a file, or empties an existing one, open for reading and writing. On the host a
/// link in its place is never written through: it is replaced by a new file.
uint16_t DosCreate(ByteView Path, FileHandle& Handle);
/// Creates a file that must not exist yet, open for reading and writing; FileExists when
/// there is one (DOS function 5Bh), so that two programs never both think they made it.
uint16_t DosCreateNew(ByteView Path, FileHandle& Handle);
/// Reads up to Count bytes; Done < Count only at the end of the file.
uint16_t DosRead(FileHandle Handle, void* Buffer, uint16_t Count, uint16_t& Done);
/// Writes Count bytes; Done < Count means the disk is full.
uint16_t DosWrite(FileHandle Handle, const void* Buffer, uint16_t Count, uint16_t& Done);
/// Moves the file position; Position is the new one from the start.
uint16_t DosSeek(FileHandle Handle, int32_t Offset, SeekOrigin Origin, uint32_t& Position);
/// Cuts (or extends) the file at the current position.
uint16_t DosTruncate(FileHandle Handle);
/// Writes what the system holds for the file to its disk (on the host, the folder that
/// names it too).
uint16_t DosCommit(FileHandle Handle);
uint16_t DosClose(FileHandle Handle);
/// Deletes a file; on the host the removal is made durable (its folder written out).
uint16_t DosDelete(ByteView Path);
/// Takes an exclusive advisory lock on a byte range of an open file, waiting while another
/// program holds it; DosUnlock releases it (closing the file also does).
uint16_t DosLock(FileHandle Handle, uint32_t Offset, uint32_t Length);
uint16_t DosUnlock(FileHandle Handle, uint32_t Offset, uint32_t Length);
