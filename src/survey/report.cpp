// The usage report file: two centred header lines and a table of the drives in a box of
// code page 437 line characters with a shadow. The open report is this file's own state.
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
constexpr uint32_t DriveColumnWidth = 10;
constexpr uint32_t FiguresColumnWidth = 56;

/// A line of the table; a row with a "%" figure runs past 74.
using ReportLine = Text<128>;

TextWriter Report;

/// Stops the run on a failed write; the report is closed first, so none stays half open.
void StopOnReportError(const FileError& Error) {
  CloseTextWriter(Report);
  StopOnFileError(Error);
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

}  // namespace

void OpenReport(const BbsSettings& Settings, const RunDate& Date) {
  const FileError Error = CreateTextWriter(Report, View(ReportFileName));
  if (!Succeeded(Error)) {
    StopOnFileError(Error);
  }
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
    StopOnFileError(Error);
  }
}
