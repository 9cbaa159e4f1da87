// The lines below the table: " C: /srv/bbs  91% used, +310 MB a day: full in about 2 days
// (04/01/27) <<", with the host folder where the machine has one, shortened so that each
// line keeps within 78 columns, and the warnings for standard error.
#include "history/drive_lines.h"

#include "platform/system.h"
#include "survey/report.h"

namespace {

using DriveLine = Text<DriveLineWidth + 48>;

/// The widest folder a line shows; a longer one keeps its end behind "...".
constexpr uint32_t WidestFolder = 24;
constexpr uint32_t ShortenedMark = 3;

template <uint32_t Capacity>
void AppendGrouped(Text<Capacity>& Target, uint64_t Value) {
  FieldBuffer Buffer;
  Append(Target, GroupedDigits(Value, Buffer, sizeof Buffer));
}

template <uint32_t Capacity>
void AppendRepeatedBlanks(Text<Capacity>& Target, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    Append(Target, ' ');
  }
}

/// "310 MB" in whole MB when at least one, else "512 KB".
template <uint32_t Capacity>
void AppendRate(Text<Capacity>& Target, uint64_t BytesPerDay) {
  const bool InMegabytes = BytesPerDay >= (uint64_t{1} << 20);
  AppendGrouped(Target, BytesPerDay >> (InMegabytes ? 20 : 10));
  Append(Target, InMegabytes ? " MB" : " KB");
}

/// "full in about 2 days (04/01/27)" or "full within a day".
template <uint32_t Capacity>
void AppendWhenFull(Text<Capacity>& Target, const DriveForecast& Forecast, const RunDate& Date,
                    bool WithDate) {
  if (Forecast.DaysLeft == 0) {
    Append(Target, "full within a day");
    return;
  }
  Append(Target, "full in about ");
  AppendGrouped(Target, Forecast.DaysLeft);
  Append(Target, Forecast.DaysLeft == 1 ? " day" : " days");
  if (WithDate) {
    Text<8> Short;
    ShortDateAfter(Date.Day, Date.Month, Date.Year, Forecast.DaysLeft, Short);
    Append(Target, " (");
    Append(Target, View(Short));
    Append(Target, ')');
  }
}

/// What a line says after its folder: the percentage and the forecast, or why the drive was
/// left out.
void DescribeRow(const SurveyedDrive& Drive, const DriveForecast& Forecast, const RunDate& Date,
                 uint32_t WarnDays, DriveLine& Rest) {
  const uint32_t Percent = PercentUsed(Drive.UsedBytes, Drive.TotalBytes);
  AppendRepeatedBlanks(Rest, Percent < 10 ? 2 : Percent < 100 ? 1 : 0);
  AppendGrouped(Rest, Percent);
  Append(Rest, "% used");
  if (!MakesDriveForecast) {
    // Nothing more to say.
  } else if (Forecast.Kind == ForecastKind::NotFilling) {
    Append(Rest, ", not filling");
  } else if (Forecast.Kind == ForecastKind::Filling) {
    Append(Rest, ", +");
    AppendRate(Rest, Forecast.GrowthPerDay);
    Append(Rest, " a day: ");
    AppendWhenFull(Rest, Forecast, Date, true);
  }
  if (DriveNearlyFull(Drive, Forecast, WarnDays)) {
    Append(Rest, " <<");
  }
}

/// " C: /srv/bbs  " and the rest: the folder (when there is one) padded to Width, shortened
/// to keep the line within its width.
void WriteLine(char Letter, ByteView Folder, uint32_t Width, ByteView Rest,
               DriveLineWriter Writer) {
  DriveLine Line;
  Append(Line, ' ');
  Append(Line, Letter);
  Append(Line, ':');
  if (NamesDriveFolders && Width > 0) {
    const uint32_t Room = Rest.Length + 5 < DriveLineWidth ? DriveLineWidth - 5 - Rest.Length : 0;
    const uint32_t Shown = Width < Room ? Width : Room;
    Append(Line, ' ');
    if (Folder.Length <= Shown) {
      Append(Line, Folder);
      AppendRepeatedBlanks(Line, Shown - Folder.Length);
    } else if (Shown > ShortenedMark) {
      Append(Line, "...");
      Append(Line, CharactersFrom(Folder, Folder.Length - (Shown - ShortenedMark) + 1));
    }
  }
  Append(Line, ' ');
  Append(Line, Rest);
  Writer(View(Line));
}

/// The table's entry of a letter, or null.
const SurveyedDrive* FindEntry(const DriveTable& Table, char Letter) {
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    if (Table.Drives[Index].Letter == Letter) {
      return &Table.Drives[Index];
    }
  }
  return nullptr;
}

/// True when a letter gets a line: it is in the table, or the machine says why it is not.
bool HasLine(const DriveTable& Table, char Letter, const DriveOrigin& Origin) {
  return FindEntry(Table, Letter) != nullptr || Origin.LeftOut.Length > 0;
}

/// The width of the folder column: the longest folder of the lines, at most WidestFolder.
uint32_t FolderWidth(const DriveTable& Table) {
  uint32_t Width = 0;
  if (!NamesDriveFolders) {
    return Width;
  }
  DriveOrigin Origin;
  for (char Letter = 'C'; Letter <= 'Z'; ++Letter) {
    DescribeDrive(Letter, Origin);
    if (HasLine(Table, Letter, Origin) && Origin.Folder.Length > Width) {
      Width = Origin.Folder.Length;
    }
  }
  return Width < WidestFolder ? Width : WidestFolder;
}

}  // namespace

uint32_t ReadWarnDays() {
  PathText Value;
  if (!MakesDriveForecast ||
      ReadEnvironment(View("KALMEX_WARN_DAYS"), Value) != EnvironmentValue::Found ||
      Value.Length == 0 || Value.Length > 5) {
    return DefaultWarnDays;
  }
  uint32_t Days = 0;
  for (uint32_t Index = 0; Index < Value.Length; ++Index) {
    const uint8_t Digit = ByteAt(View(Value), Index);
    if (Digit < '0' || Digit > '9') {
      return DefaultWarnDays;
    }
    Days = Days * 10 + (Digit - '0');
  }
  return Days;
}

bool DriveNearlyFull(const SurveyedDrive& Drive, const DriveForecast& Forecast, uint32_t WarnDays) {
  if (WarnDays == 0 || Drive.StoppedAnswering) {
    return false;
  }
  const bool FillsSoon =
      MakesDriveForecast && Forecast.Kind == ForecastKind::Filling && Forecast.DaysLeft <= WarnDays;
  // Spare under a twentieth of Total; a Spare of 2^59 or more never is, and never overflows.
  const bool LittleSpare =
      Drive.FreeBytes < (uint64_t{1} << 59) && Drive.FreeBytes * 20 < Drive.TotalBytes;
  return FillsSoon || LittleSpare;
}

void WriteDriveLines(const DriveTable& Table, const DriveForecasts& Forecasts, const RunDate& Date,
                     uint32_t WarnDays, DriveLineWriter Writer) {
  Writer(View(""));
  const uint32_t Width = FolderWidth(Table);
  DriveOrigin Origin;
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    const SurveyedDrive& Drive = Table.Drives[Index];
    if (Drive.StoppedAnswering) {
      continue;
    }
    DescribeDrive(Drive.Letter, Origin);
    DriveLine Rest;
    DescribeRow(Drive, Forecasts.Drives[Index], Date, WarnDays, Rest);
    WriteLine(Drive.Letter, View(Origin.Folder), Width, View(Rest), Writer);
  }
  for (char Letter = 'C'; Letter <= 'Z'; ++Letter) {
    const SurveyedDrive* Entry = FindEntry(Table, Letter);
    if (Entry != nullptr && !Entry->StoppedAnswering) {
      continue;
    }
    DescribeDrive(Letter, Origin);
    if (!HasLine(Table, Letter, Origin)) {
      continue;
    }
    DriveLine Rest;
    Append(Rest, ' ');
    Append(Rest, Origin.LeftOut.Length > 0 ? View(Origin.LeftOut) : View("stopped answering"));
    Append(Rest, "; left out of the table");
    WriteLine(Letter, View(Origin.Folder), Width, View(Rest), Writer);
  }
}

void ReportDriveWarnings(const DriveTable& Table, const DriveForecasts& Forecasts,
                         uint32_t WarnDays) {
  if (!MakesDriveForecast) {
    return;  // a build without the forecast marks its lines alone
  }
  DriveOrigin Origin;
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    const SurveyedDrive& Drive = Table.Drives[Index];
    const DriveForecast& Forecast = Forecasts.Drives[Index];
    if (!DriveNearlyFull(Drive, Forecast, WarnDays)) {
      continue;
    }
    DescribeDrive(Drive.Letter, Origin);
    Text<MaxPathLength + 96> Line;
    Append(Line, "kalmex: warning: ");
    Append(Line, Drive.Letter);
    Append(Line, ':');
    if (Origin.Folder.Length > 0) {
      Append(Line, " (");
      Append(Line, View(Origin.Folder));
      Append(Line, ')');
    }
    Append(Line, ' ');
    if (MakesDriveForecast && Forecast.Kind == ForecastKind::Filling) {
      AppendWhenFull(Line, Forecast, RunDate{}, false);
      Append(Line, " at ");
      AppendRate(Line, Forecast.GrowthPerDay);
      Append(Line, " a day");
    } else {
      AppendGrouped(Line, PercentUsed(Drive.UsedBytes, Drive.TotalBytes));
      Append(Line, "% used");
    }
    ReportNotice(View(Line));
  }
}
