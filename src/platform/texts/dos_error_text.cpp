// The texts of the DOS error codes and of the program's own refusals, for the error report.
#include "platform/dosfile.h"

// Maps a code to one fixed text through a single switch, keeping no state; each text is a string
// literal, so it lasts for the whole run.
ByteView DosErrorText(uint16_t Code) {
  switch (Code) {
    case DosError::None:
      return View("No error");
    case DosError::InvalidFunction:
      return View("Invalid function");
    case DosError::FileNotFound:
      return View("File not found");
    // Also the code with which FindHomeDir stops the run when the value of GTPATH is too long.
    case DosError::PathNotFound:
      return View("Path not found");
    case DosError::TooManyOpenFiles:
      return View("Too many open files");
    case DosError::AccessDenied:
      return View("Access denied");
    case DosError::InvalidHandle:
      return View("Invalid handle");
    case DosError::InvalidDrive:
      return View("Invalid drive");
    case DosError::DriveNotReady:
      return View("Drive not ready");
    case DosError::GeneralFailure:
      return View("General failure");
    case DosError::LockViolation:
      return View("Lock violation");
    case DosError::DiskFull:
      return View("Disk full");
    case DosError::FileExists:
      return View("File exists");
    // From here on the codes share one switch with the DOS ones, so each needs a value of its own:
    // a duplicate case label does not compile.
    case DosError::MessageAreaFull:
      return View("Message area cannot take a further message");
    case DosError::NoMessageArea:
      return View("No message area is set (no SM line in gt.cnf)");
    case DosError::PostingUndone:
      return View("Unfinished posting undone");
    case DosError::BaseChanged:
      return View("Message base changed since an unfinished posting");
    // ForecastDrives sets this after a read that succeeded but skipped records; the run goes on.
    case DosError::HistoryDamaged:
      return View("Damaged history records skipped");
    // A code without a case reads the same as GeneralFailure, so a new code needs its own case to
    // be told apart.
    default:
      return View("General failure");
  }
}
