// Reading the BBS package's configuration files into the BBS settings. Every file is read
// a line at a time, so its size does not matter; a file that cannot be opened or read
// stops the run.
#include "bbsconfig/settings.h"

#include "bbsconfig/textutil.h"
#include "platform/fileforms/files.h"

namespace {

/// SYSOP.BBS files of at least this many lines carry the board name themselves.
constexpr uint32_t SysopFileBoardNameLines = 418;

/// Characters of a node list line that hold its address.
constexpr uint32_t NodeAddressWidth = 7;

/// One configuration file open for reading, with the line last read. The error record is
/// kept here so that it is not made anew for every line.
struct BbsFile {
  TextReader Reader;
  LineText Line;
  FileError Error;
};

void StopOnBbsFile(BbsFile& File) {
  CloseTextReader(File.Reader);
  StopOnFileError(File.Error);
}

/// Opens HomeDir + Name; stops the run when it cannot be opened. A path too long to form
/// whole is refused rather than cut, so that no other file is opened in its place.
void OpenBbsFile(BbsFile& File, const PathText& HomeDir, const char* Name) {
  PathText Path;
  Assign(Path, View(HomeDir));
  Append(Path, Name);
  if (Path.Length != HomeDir.Length + CStringLength(Name)) {
    File.Error.Code = DosError::PathNotFound;
    Assign(File.Error.Path, View(Path));
    StopOnFileError(File.Error);
  }
  File.Error = OpenTextReader(File.Reader, View(Path));
  if (!Succeeded(File.Error)) {
    StopOnFileError(File.Error);
  }
}

/// Reads the next line into File.Line; false at the end of the text. Stops the run when
/// the file cannot be read.
bool NextBbsLine(BbsFile& File) {
  if (ReadTextLine(File.Reader, File.Line, File.Error)) {
    return true;
  }
  if (!Succeeded(File.Error)) {
    StopOnBbsFile(File);
  }
  CloseTextReader(File.Reader);
  return false;
}

/// Reads NODELIST.BBS up to the first line whose first seven characters (all of a shorter
/// line) equal Address; gives true with that line in File.Line.
bool FindNodeLine(BbsFile& File, const PathText& HomeDir, ByteView Address) {
  OpenBbsFile(File, HomeDir, "\\NODELIST.BBS");
  const bool Found = FindTextLine(File.Reader, Address, NodeAddressWidth, File.Line, File.Error);
  if (!Succeeded(File.Error)) {
    StopOnBbsFile(File);
  }
  CloseTextReader(File.Reader);
  return Found;
}

/// Characters From to To of a line without their leading and trailing blanks.
template <uint32_t Capacity>
void AssignTrimmedField(Text<Capacity>& Field, const LineText& Line, uint32_t From, uint32_t To) {
  Assign(Field, Trimmed(Characters(View(Line), From, To)));
}

template <uint32_t Capacity>
void TrimInPlace(Text<Capacity>& Value) {
  const ByteView Kept = Trimmed(View(Value));
  const auto Start = static_cast<uint32_t>(Kept.Data - Value.Bytes);
  for (uint32_t Index = 0; Index < Kept.Length; ++Index) {
    Value.Bytes[Index] = Value.Bytes[Start + Index];
  }
  Value.Length = Kept.Length;
}

void ReadMessageAreaDir(BbsFile& File, BbsSettings& Settings) {
  OpenBbsFile(File, Settings.HomeDir, "\\gt.cnf");
  while (NextBbsLine(File)) {
    if (StartsWith(View(File.Line), View("SM"))) {
      Assign(Settings.MessageAreaDir, CharactersFrom(View(File.Line), 4));
    }
  }
}

void ReadNodeAddress(BbsFile& File, BbsSettings& Settings) {
  SettingText Network;
  SettingText Node;
  OpenBbsFile(File, Settings.HomeDir, "\\schedule.bbs");
  while (NextBbsLine(File)) {
    if (StartsWith(View(File.Line), View("NET"))) {
      Assign(Network, CharactersFrom(View(File.Line), 5));
    }
    if (StartsWith(View(File.Line), View("NODE"))) {
      Assign(Node, CharactersFrom(View(File.Line), 6));
    }
  }
  Assign(Settings.NodeAddress, View(Network));
  Append(Settings.NodeAddress, '/');
  Append(Settings.NodeAddress, View(Node));
}

uint32_t CountSysopLines(BbsFile& File, const PathText& HomeDir) {
  uint32_t Count = 0;
  OpenBbsFile(File, HomeDir, "\\sysop.bbs");
  while (NextBbsLine(File)) {
    ++Count;
  }
  return Count;
}

/// The last "BOARDNAME=" line's value from its 12th character, without double quotes.
void ReadSysopBoardName(BbsFile& File, BbsSettings& Settings) {
  OpenBbsFile(File, Settings.HomeDir, "\\sysop.bbs");
  while (NextBbsLine(File)) {
    if (Contains(View(File.Line), View("BOARDNAME="))) {
      Assign(Settings.BoardName, Trimmed(CharactersFrom(View(File.Line), 12)));
    }
  }
  StripChars(Settings.BoardName, View("\""));
  TrimInPlace(Settings.BoardName);
}

}  // namespace

void ReadBbsSettings(BbsSettings& Settings) {
  Clear(Settings.MessageAreaDir);
  Clear(Settings.NodeAddress);
  Clear(Settings.BoardName);
  Clear(Settings.Location);
  Clear(Settings.SysopName);

  BbsFile File;
  ReadMessageAreaDir(File, Settings);
  ReadNodeAddress(File, Settings);
  const bool BoardNameFromSysopFile =
      CountSysopLines(File, Settings.HomeDir) >= SysopFileBoardNameLines;

  if (BoardNameFromSysopFile) {
    ReadSysopBoardName(File, Settings);
    if (FindNodeLine(File, Settings.HomeDir, View(Settings.NodeAddress))) {
      AssignTrimmedField(Settings.Location, File.Line, 26, 40);
      AssignTrimmedField(Settings.SysopName, File.Line, 62, 80);
    }
    ReplaceChar(Settings.Location, View("_"), View(" "));
    return;
  }

  if (FindNodeLine(File, Settings.HomeDir, View(Settings.NodeAddress))) {
    AssignTrimmedField(Settings.Location, File.Line, 26, 40);
    AssignTrimmedField(Settings.BoardName, File.Line, 42, 62);
    AssignTrimmedField(Settings.SysopName, File.Line, 62, 80);
  }
  StripChars(Settings.BoardName, View("+*"));
}

void LookUpRecipient(BbsSettings& Settings) {
  Clear(Settings.RecipientName);

  BbsFile File;
  // Each part is at most three characters, which the character ranges below see to.
  Text<NodeAddressWidth> Network;
  Text<NodeAddressWidth> Node;
  OpenBbsFile(File, Settings.HomeDir, "\\SCHEDULE.BBS");
  while (NextBbsLine(File)) {
    if (StartsWith(View(File.Line), View("NET="))) {
      Assign(Network, Characters(View(File.Line), 5, 7));
    } else if (StartsWith(View(File.Line), View("NODE="))) {
      Assign(Node, Characters(View(File.Line), 6, 8));
    }
  }

  Text<NodeAddressWidth> Address;
  Assign(Address, View(Network));
  Append(Address, '/');
  Append(Address, View(Node));
  if (FindNodeLine(File, Settings.HomeDir, View(Address))) {
    AssignTrimmedField(Settings.RecipientName, File.Line, 62, 80);
  }
}
