// The usage report file: two centred header lines and a table of the drives in a box of
// code page 437 line characters with a shadow, made new, written and kept open until it is
// deleted. The open report is this file's own state.
#include "survey/report.h"

#include "platform/fileforms/files.h"
#include "screen/screen.h"

namespace {

// Code page 437 box characters.
constexpr char TopLeft = static_cast<char>(218);
constexpr char TopRight = static_cast<char>(191);
constexpr char BottomLeft = static_cast<char>(192);
constexpr char BottomRight = static_cast<char>(217);
constexpr char Horizontal = static_cast<char>(196);
constexpr char Vertical = static_cast<char>(179);
constexpr char TeeDown = static_cast<char>(194);
constexpr char TeeUp = static_cast<char>(193);
constexpr char TeeRight = static_cast<char>(195);
constexpr char TeeLeft = static_cast<char>(180);
constexpr char Cross = static_cast<char>(197);
constexpr char Shadow = static_cast<char>(176);

constexpr uint32_t HeaderWidth = 78;
/// The width of a figure's field (FigureField's).
constexpr uint32_t NumberFieldWidth = 13;

/// What a column of the table shows of a drive.
enum class DriveField : uint8_t { Label, Total, Used, Spare };

/// A column of the table: its caption, its width between the rules, where its caption and
/// its field begin in it, and whether a rule stands before it (the others share the box
/// space of the column before them).
struct ReportColumn {
  const char* Caption;
  uint8_t Width;
  uint8_t CaptionIndent;
  uint8_t FieldIndent;
  bool RuleBefore;
  DriveField Field;
};

constexpr ReportColumn Columns[] = {
    {"Drive", 10, 2, 1, true, DriveField::Label},
    {"Total", 22, 1, 1, true, DriveField::Total},
    {"Used", 20, 0, 0, false, DriveField::Used},
    {"Spare", 14, 0, 0, false, DriveField::Spare},
};
constexpr uint32_t ColumnCount = sizeof Columns / sizeof Columns[0];

/// A line of the table; a row with a "%" figure runs past 74.
using ReportLine = Text<128>;

/// The report's lines go through Report, which writes on the handle that ReportFile owns.
TextWriter Report;
FileHandle ReportFile = 0;
bool ReportMade = false;
bool TableEnded = false;

/// Stops the run on a failed write; the report is closed first, so none stays half open.
void StopOnReportError(const FileError& Error) {
  CloseTextWriter(Report);
  if (ReportMade) {
    ReportMade = false;
    DosClose(ReportFile);
  }
  StopOnFileError(Error);
}

/// Makes the report file new: one that is there already (a stale report of a run as
/// another user, or a link) is deleted first, so that the file read back is only the one
/// this run made. Gives the DOS code.
uint16_t MakeReportFile() {
  const ByteView Name = View(ReportFileName);
  constexpr int Attempts = 3;
  uint16_t Code = DosError::FileExists;
  for (int Attempt = 0; Attempt < Attempts && Code == DosError::FileExists; ++Attempt) {
    Code = DosCreateNew(Name, ReportFile);
    if (Code == DosError::FileExists) {
      const uint16_t Deleted = DosDelete(Name);
      if (Deleted != DosError::None && Deleted != DosError::FileNotFound) {
        return Deleted;
      }
    }
  }
  return Code;
}

void WriteReportLine(ByteView Line) {
  const FileError Error = WriteTextLine(Report, Line);
  if (!Succeeded(Error)) {
    StopOnReportError(Error);
  }
}

template <uint32_t Capacity>
void AppendRepeated(Text<Capacity>& Line, char Byte, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    Append(Line, Byte);
  }
}

/// A horizontal line of the box: blanks, left corner, the columns with a joint at each rule
/// between them, right corner, and the shadow when there is one.
void WriteBoxLine(char Left, char Joint, char Right, bool WithShadow) {
  ReportLine Line;
  AppendRepeated(Line, ' ', 4);
  for (uint32_t Index = 0; Index < ColumnCount; ++Index) {
    if (Columns[Index].RuleBefore) {
      Append(Line, Index == 0 ? Left : Joint);
    }
    AppendRepeated(Line, Horizontal, Columns[Index].Width);
  }
  Append(Line, Right);
  if (WithShadow) {
    Append(Line, Shadow);
  }
  WriteReportLine(View(Line));
}

void WriteCentredLine(ByteView Content) {
  Text<HeaderWidth> Centred;
  CentreText(Content, HeaderWidth, Centred);
  WriteReportLine(View(Centred));
}

/// Appends Count blanks, or none when Count is not positive.
void AppendBlanks(ReportLine& Line, int32_t Count) {
  for (int32_t Index = 0; Index < Count; ++Index) {
    Append(Line, ' ');
  }
}

/// The table line of the captions (Row null) or of a drive's row: each column's text at its
/// indent and blanks to its width (a longer field makes the line longer), a rule before the
/// columns that have one, and the closing rule and shadow.
void WriteColumnsLine(const SurveyedDrive* Row, uint32_t Unit) {
  ReportLine Line;
  AppendRepeated(Line, ' ', 4);
  for (const ReportColumn& Column : Columns) {
    if (Column.RuleBefore) {
      Append(Line, Vertical);
    }
    const uint32_t Indent = Row == nullptr ? Column.CaptionIndent : Column.FieldIndent;
    AppendRepeated(Line, ' ', Indent);
    Text<8> Label;
    FieldBuffer Buffer;
    ByteView Shown = View(Column.Caption);
    if (Row != nullptr) {
      switch (Column.Field) {
        case DriveField::Label:
          DriveLabel(*Row, Label);
          Shown = View(Label);
          break;
        case DriveField::Total:
          Shown = FigureField(Row->TotalBytes, Unit, Buffer);
          break;
        case DriveField::Used:
          Shown = FigureField(Row->UsedBytes, Unit, Buffer);
          break;
        case DriveField::Spare:
          Shown = FigureField(Row->FreeBytes, Unit, Buffer);
          break;
      }
    }
    Append(Line, Shown);
    // A field wider than its room pushes what follows; a caption never is.
    const uint32_t Room =
        Row == nullptr || Column.Field == DriveField::Label ? Shown.Length : NumberFieldWidth;
    AppendBlanks(Line, static_cast<int32_t>(Column.Width) - static_cast<int32_t>(Indent + Room));
  }
  Append(Line, Vertical);
  Append(Line, Shadow);
  WriteReportLine(View(Line));
}

}  // namespace

void OpenReport(const BbsSettings& Settings, const RunDate& Date) {
  // A report of an earlier run that stopped is forgotten: its handle closed with that run.
  ReportMade = false;
  Report.Open = false;
  TableEnded = false;
  const uint16_t Code = MakeReportFile();
  if (Code != DosError::None) {
    StopOnFileError(MakeFileError(Code, View(ReportFileName)));
  }
  ReportMade = true;
  AttachTextWriter(Report, ReportFile, View(ReportFileName));
  WriteReportLine(View(""));

  Text<7> Time;
  TimeOfDayText(Time);
  Text<HeaderWidth + 2> Title;
  Append(Title, "HardDisk(s) Usuage Report at ");
  Append(Title, View(Time));
  Append(Title, " on ");
  Append(Title, View(Date.LongDate));
  WriteCentredLine(View(Title));
  WriteReportLine(View(""));

  // Only the first 78 bytes can show, so the owner text is cut a little beyond that.
  Text<HeaderWidth + 2> Owner;
  Append(Owner, "For ");
  Append(Owner, View(Settings.SysopName));
  Append(Owner, " of ");
  Append(Owner, View(Settings.BoardName));
  Append(Owner, " (");
  Append(Owner, View(Settings.NodeAddress));
  Append(Owner, ") at ");
  Append(Owner, View(Settings.Location));
  WriteCentredLine(View(Owner));
  WriteReportLine(View(""));

  WriteBoxLine(TopLeft, TeeDown, TopRight, false);
  WriteColumnsLine(nullptr, 0);
  WriteBoxLine(TeeRight, Cross, TeeLeft, true);
}

void WriteDriveRows(const DriveTable& Table) {
  if (!Report.Open) {
    return;
  }
  uint64_t Largest = 0;
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    const SurveyedDrive& Drive = Table.Drives[Index];
    if (!Drive.StoppedAnswering && Drive.TotalBytes > Largest) {
      Largest = Drive.TotalBytes;
    }
  }
  const uint32_t Unit = RowUnit(Largest);
  for (uint32_t Index = 0; Index < Table.Count; ++Index) {
    if (!Table.Drives[Index].StoppedAnswering) {
      WriteColumnsLine(&Table.Drives[Index], Unit);
    }
  }
}

void EndReportTable() {
  if (!Report.Open || TableEnded) {
    return;
  }
  TableEnded = true;
  WriteBoxLine(BottomLeft, TeeUp, BottomRight, true);
  ReportLine ShadowLine;
  AppendRepeated(ShadowLine, ' ', 5);
  AppendRepeated(ShadowLine, Shadow, 69);
  WriteReportLine(View(ShadowLine));
}

void AddReportLine(ByteView Line) {
  if (Report.Open) {
    WriteReportLine(Line);
  }
}

void CloseReport() {
  if (!Report.Open) {
    return;
  }
  EndReportTable();
  const FileError Error = CloseTextWriter(Report);
  if (!Succeeded(Error)) {
    StopOnReportError(Error);
  }
}

FileHandle ReportHandle() {
  return ReportFile;
}

uint16_t DeleteReport() {
  if (!ReportMade) {
    return DosError::None;
  }
  ReportMade = false;
  const uint16_t Closed = DosClose(ReportFile);
  const uint16_t Deleted = DosDelete(View(ReportFileName));
  return Closed != DosError::None ? Closed : Deleted;
}
