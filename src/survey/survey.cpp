// The drive survey: drives C to Z probed, measured and given their volume serial one after
// the other into the drive table. A drive that stops answering part-way keeps no figures.
#include "survey/survey.h"

#include "dos/drives.h"

namespace {

constexpr uint16_t CdRomInstallationCheck = 0x1500;

/// True when the CD-ROM check just made says that Letter is the extension's first drive.
bool FirstCdRomDrive(const Registers& CdRom, char Letter) {
  return static_cast<int16_t>(CdRom.BX) > 0 && static_cast<int32_t>(CdRom.CX) + 65 == Letter;
}

/// Measures a ready drive, and gives it the serial that its history needs; false when one
/// of its calls found it not answering.
bool MeasureDrive(SurveyedDrive& Drive) {
  const auto Number = static_cast<uint8_t>(Drive.Letter - 64);
  return ReadDiskBytes(Number, true, Drive.TotalBytes) &&
         ReadDiskBytes(Number, false, Drive.FreeBytes) &&
         (!KeepsDriveHistory || ReadDiskSerial(Number, Drive.Serial));
}

}  // namespace

void PrepareCdRomRegisters(Registers& CdRom) {
  CdRom = Registers{};
  CdRom.AX = CdRomInstallationCheck;
}

void SurveyDrives(Registers& CdRom, DriveTable& Table) {
  Table.Count = 0;
  for (char Letter = 'C'; Letter <= 'Z'; ++Letter) {
    const ByteView LetterText{&Letter, 1};
    if (!DriveReady(LetterText)) {
      continue;
    }
    SurveyedDrive& Drive = Table.Drives[Table.Count++];
    Drive = SurveyedDrive{};
    Drive.Letter = Letter;
    if (!MeasureDrive(Drive)) {
      Drive = SurveyedDrive{};
      Drive.Letter = Letter;
      Drive.StoppedAnswering = true;
      continue;
    }
    Drive.UsedBytes = Drive.TotalBytes - Drive.FreeBytes;
    CdRomQuery(CdRom);
    Drive.CdRom = FirstCdRomDrive(CdRom, Letter);
  }
}

void DriveLabel(const SurveyedDrive& Drive, Text<8>& Label) {
  Clear(Label);
  Append(Label, Drive.Letter);
  Append(Label, Drive.CdRom ? ": CDROM" : ": HDDSK");
}
