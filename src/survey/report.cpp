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
constexpr uint32_t NumberFieldWidth = 13;
constexpr uint32_t DriveColumnWidth = 10;
constexpr uint32_t FiguresColumnWidth = 56;

/// A line of the table; a row with a "%" figure runs past 74.
using ReportLine = Text<128>;

/// The report's lines go through Report, which writes on the handle that ReportFile owns.
TextWriter Report;
FileHandle ReportFile = 0;
bool ReportMade = false;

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

/// A horizontal line of the box: blanks, left corner, the drive column, the joint, the
/// figures column, right corner, and the shadow when there is one.
void WriteBoxLine(char Left, char Joint, char Right, bool WithShadow) {
  ReportLine Line;
  AppendRepeated(Line, ' ', 4);
  Append(Line, Left);
  AppendRepeated(Line, Horizontal, DriveColumnWidth);
  Append(Line, Joint);
  AppendRepeated(Line, Horizontal, FiguresColumnWidth);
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

/// The largest figure that fits the field in bytes ("9,999,999,999"), and in a unit
/// ("99,999,999 KB").
constexpr uint64_t LargestByteFigure = 9999999999;
constexpr uint64_t LargestUnitFigure = 99999999;
/// The units after bytes, each 1024 of the one before. A 64-bit count never needs PB: its
/// largest is 16,777,215 TB.
constexpr const char* UnitLetters = "KMGTP";

/// The unit of a row's three figures: 0 for bytes, else 1 for KB up to 5 for PB.
uint32_t RowUnit(uint64_t TotalBytes) {
  uint32_t Unit = 0;
  if (TotalBytes > LargestByteFigure) {
    do {
      ++Unit;
      TotalBytes >>= 10;
    } while (TotalBytes > LargestUnitFigure && Unit < 5);
  }
  return Unit;
}

/// Room for the longest field: "%", twenty digits, six commas, a blank and the unit.
using FieldBuffer = char[32];

/// The field of 13 positions of a figure in the row's unit, truncated, made at the end of
/// Buffer: its digits with a comma between groups of three, right-aligned, or "%" and the
/// whole figure when it needs more. The digits come from long division of the figure's
/// 16-bit words by ten, since the DOS build has no 64-bit division.
ByteView FigureField(uint64_t Bytes, uint32_t Unit, FieldBuffer& Buffer) {
  uint32_t Start = sizeof Buffer;
  if (Unit != 0) {
    Buffer[--Start] = 'B';
    Buffer[--Start] = UnitLetters[Unit - 1];
    Buffer[--Start] = ' ';
  }
  for (uint32_t Step = 0; Step < Unit; ++Step) {
    Bytes >>= 10;
  }
  uint16_t Words[4];  // the most significant first
  for (uint32_t Index = 4; Index > 0; --Index) {
    Words[Index - 1] = static_cast<uint16_t>(Bytes);
    Bytes >>= 16;
  }
  uint32_t Rest = 0;
  uint32_t InGroup = 0;
  do {
    uint32_t Remainder = 0;
    Rest = 0;
    for (uint16_t& Word : Words) {
      const uint32_t Part = Remainder << 16 | Word;
      Word = static_cast<uint16_t>(Part / 10);
      Remainder = Part % 10;
      Rest |= Word;
    }
    if (InGroup == 3) {
      Buffer[--Start] = ',';
      InGroup = 0;
    }
    Buffer[--Start] = static_cast<char>('0' + Remainder);
    ++InGroup;
  } while (Rest != 0);

  if (sizeof Buffer - Start > NumberFieldWidth) {
    Buffer[--Start] = '%';
  }
  while (sizeof Buffer - Start < NumberFieldWidth) {
    Buffer[--Start] = ' ';
  }
  return ByteView{Buffer + Start, static_cast<uint32_t>(sizeof Buffer - Start)};
}

}  // namespace

void OpenReport(const BbsSettings& Settings, const RunDate& Date) {
  // A report of an earlier run that stopped is forgotten: its handle closed with that run.
  ReportMade = false;
  Report.Open = false;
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
  ReportLine Heads;
  AppendRepeated(Heads, ' ', 4);
  Append(Heads, Vertical);
  Append(Heads, "  Drive   ");
  Append(Heads, Vertical);
  Append(Heads, " Total");
  AppendRepeated(Heads, ' ', 16);
  Append(Heads, "Used");
  AppendRepeated(Heads, ' ', 16);
  Append(Heads, "Spare");
  AppendRepeated(Heads, ' ', 9);
  Append(Heads, Vertical);
  Append(Heads, Shadow);
  WriteReportLine(View(Heads));
  WriteBoxLine(TeeRight, Cross, TeeLeft, true);
}

void WriteDriveRow(const DriveUsageRow& Row) {
  if (!Report.Open) {
    return;
  }
  ReportLine Line;
  AppendRepeated(Line, ' ', 4);
  Append(Line, Vertical);
  Append(Line, ' ');
  Append(Line, View(Row.Label));
  AppendRepeated(Line, ' ', 8 - Row.Label.Length + 1);
  Append(Line, Vertical);
  Append(Line, ' ');
  // Total, Used and Spare, each field followed by its blanks.
  const uint64_t Figures[] = {Row.TotalBytes, Row.UsedBytes, Row.FreeBytes};
  constexpr uint8_t BlanksAfter[] = {8, 7, 1};
  const uint32_t Unit = RowUnit(Row.TotalBytes);
  for (uint32_t Index = 0; Index < 3; ++Index) {
    FieldBuffer Buffer;
    Append(Line, FigureField(Figures[Index], Unit, Buffer));
    AppendRepeated(Line, ' ', BlanksAfter[Index]);
  }
  Append(Line, Vertical);
  Append(Line, Shadow);
  WriteReportLine(View(Line));
}

void FormatUsageFigures(uint64_t TotalBytes, uint64_t UsedBytes, uint64_t FreeBytes,
                        UsageFigureText& Total, UsageFigureText& Used, UsageFigureText& Spare) {
  const uint32_t Unit = RowUnit(TotalBytes);
  FieldBuffer Buffer;
  Assign(Total, FigureField(TotalBytes, Unit, Buffer));
  Assign(Used, FigureField(UsedBytes, Unit, Buffer));
  Assign(Spare, FigureField(FreeBytes, Unit, Buffer));
}

void CloseReport() {
  if (!Report.Open) {
    return;
  }
  WriteBoxLine(BottomLeft, TeeUp, BottomRight, true);
  ReportLine ShadowLine;
  AppendRepeated(ShadowLine, ' ', 5);
  AppendRepeated(ShadowLine, Shadow, 69);
  WriteReportLine(View(ShadowLine));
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
