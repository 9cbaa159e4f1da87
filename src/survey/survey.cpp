// The drive survey: drives C to Z probed, measured and labelled one after the other, each
// usable drive's row handed on before the next letter is looked at.
#include "survey/survey.h"

#include "dos/drives.h"

namespace {

constexpr uint16_t CdRomInstallationCheck = 0x1500;

/// True when the CD-ROM check just made says that Letter is the extension's first drive.
bool FirstCdRomDrive(const Registers& CdRom, char Letter) {
  return static_cast<int16_t>(CdRom.BX) > 0 && static_cast<int32_t>(CdRom.CX) + 65 == Letter;
}

}  // namespace

void PrepareCdRomRegisters(Registers& CdRom) {
  CdRom = Registers{};
  CdRom.AX = CdRomInstallationCheck;
}

void SurveyDrives(Registers& CdRom, RowWriter Writer) {
  for (char Letter = 'C'; Letter <= 'Z'; ++Letter) {
    const ByteView LetterText{&Letter, 1};
    if (!DriveReady(LetterText)) {
      continue;
    }
    DriveUsageRow Row;
    Row.Letter = Letter;
    Row.TotalBytes = DiskTotalBytes(LetterText);
    Row.FreeBytes = DiskFreeBytes(static_cast<uint8_t>(Letter - 64));
    Row.UsedBytes = Row.TotalBytes - Row.FreeBytes;

    CdRomQuery(CdRom);
    Append(Row.Label, Letter);
    Append(Row.Label, FirstCdRomDrive(CdRom, Letter) ? ": CDROM" : ": HDDSK");

    if (Writer != nullptr) {
      Writer(Row);
    }
  }
}
