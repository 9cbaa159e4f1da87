// Reading gt.cnf, SCHEDULE.BBS, SYSOP.BBS and NODELIST.BBS into the BBS settings, on a
// simulated PC whose drive C holds the board's home folder.
#include "bbsconfig/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/host/pc/machine.h"
#include "platform/host/testing/simulated_pc.h"
#include "support/temp_dir.h"

namespace {

template <uint32_t Capacity>
std::string Bytes(const Text<Capacity>& Value) {
  return std::string(Value.Bytes, Value.Length);
}

/// A line of blanks with each text placed from its 1-based column on.
std::string Columns(std::initializer_list<std::pair<size_t, std::string>> Fields) {
  std::string Line;
  for (const auto& [Column, Value] : Fields) {
    if (Line.size() < Column - 1 + Value.size()) {
      Line.resize(Column - 1 + Value.size(), ' ');
    }
    Line.replace(Column - 1, Value.size(), Value);
  }
  return Line;
}

/// A node list line: address, location from column 26, board name from 42, sysop from 63.
std::string NodeLine(const std::string& Address, const std::string& Location,
                     const std::string& Board, const std::string& Sysop) {
  return Columns({{1, Address}, {9, "Hub"}, {26, Location}, {42, Board}, {63, Sysop}});
}

/// Lines joined, each followed by CR LF.
std::string Lines(std::initializer_list<std::string> Each) {
  std::string File;
  for (const std::string& Line : Each) {
    File += Line + "\r\n";
  }
  return File;
}

/// A SYSOP.BBS of Count lines of which the one at Index is Special.
std::string SysopFile(size_t Count, size_t Index = 0, const std::string& Special = "") {
  std::string File;
  for (size_t Line = 0; Line < Count; ++Line) {
    File +=
        (Line == Index && !Special.empty() ? Special : "SETTING" + std::to_string(Line)) + "\r\n";
  }
  return File;
}

/// The five fields that ReadBbsSettings fills, for comparing them at once.
struct ReadFields {
  std::string MessageAreaDir, NodeAddress, BoardName, Location, SysopName;
  bool operator==(const ReadFields&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const ReadFields& Fields) {
  return Out << "[" << Fields.MessageAreaDir << "] [" << Fields.NodeAddress << "] ["
             << Fields.BoardName << "] [" << Fields.Location << "] [" << Fields.SysopName << "]";
}

ReadFields FieldsOf(const BbsSettings& Settings) {
  return {Bytes(Settings.MessageAreaDir), Bytes(Settings.NodeAddress), Bytes(Settings.BoardName),
          Bytes(Settings.Location), Bytes(Settings.SysopName)};
}

host::SimulatedPcOptions BoardMachine(const std::string& Root) {
  host::SimulatedPcOptions Options;
  Options.Drives.push_back(host::DriveMapping{'C', Root, host::DriveKind::FixedDisk, {}});
  Options.CurrentDir = Root;
  return Options;
}

/// A board whose home folder is C:\GT, with a small valid set of the four files. The host
/// names differ in case from the names the program asks for.
class BbsConfig : public ::testing::Test {
 protected:
  BbsConfig() {
    Assign(Settings.HomeDir, View("C:\\GT"));
    Write("GT.CNF", Lines({"XX ignored", "SM C:\\GT\\MSGS\\AREA1", "ZZ"}));
    Write("SCHEDULE.BBS", Lines({"NET=712", "NODE=123"}));
    Write("Sysop.Bbs", SysopFile(10));
    Write("nodelist.bbs", Lines({NodeLine("712/100", "Elsewhere", "Other Board", "Someone Else"),
                                 NodeLine("712/123", "East_Leigh", "Joe's Place +*", "Joe Bloggs"),
                                 NodeLine("712/124", "Later", "Later Board", "Late Sysop")}));
  }

  void Write(const std::string& Name, const std::string& Content) {
    Disk.WriteFile("GT/" + Name, Content);
  }

  void Read() { ReadBbsSettings(Settings); }

  /// Removes one of the board's files; gives what it held, for putting it back.
  std::string Remove(const std::string& Name) {
    std::string Saved = Disk.ReadFile("GT/" + Name);
    std::remove(Disk.PathOf("GT/" + Name).c_str());
    return Saved;
  }

  test_support::TempDir Disk;
  host::SimulatedPc Pc{BoardMachine(Disk.Path())};
  BbsSettings Settings;
};

TEST_F(BbsConfig, ReadsEveryFieldFromTheFourFiles) {
  Read();
  EXPECT_EQ(FieldsOf(Settings), (ReadFields{"C:\\GT\\MSGS\\AREA1", "712/123", "Joe's Place ",
                                            "East_Leigh", "Joe Bloggs"}));
  EXPECT_EQ(Bytes(Settings.RecipientName), "");
  EXPECT_EQ(Bytes(Settings.HomeDir), "C:\\GT");
}

TEST_F(BbsConfig, MessageAreaComesFromTheLastLineBeginningWithSm) {
  const std::pair<std::string, std::string> Cases[] = {
      {Lines({"XX", "YY"}), ""},
      {Lines({"SMXC:\\AREA"}), "C:\\AREA"},
      {Lines({"SM"}), ""},
      {Lines({"SM="}), ""},
      {Lines({"SM   D:\\A  "}), "  D:\\A  "},
      {Lines({"SM C:\\FIRST", "XX", "SM C:\\SECOND"}), "C:\\SECOND"},
      {Lines({"sm C:\\LOWER", " SM C:\\INDENTED"}), ""},
      {"SM C:\\NO\\LINE\\END", "C:\\NO\\LINE\\END"},
      {std::string("SM C:\\A\0B\r\n", 11), std::string("C:\\A\0B", 6)},
      {"SM C:\\CUT\x1ASM C:\\HIDDEN\r\n", "C:\\CUT"},
  };
  for (const auto& [File, Expected] : Cases) {
    Write("GT.CNF", File);
    Read();
    EXPECT_EQ(Bytes(Settings.MessageAreaDir), Expected) << File;
  }
}

TEST_F(BbsConfig, NodeAddressJoinsTheLastNetAndNodeParts) {
  const std::pair<std::string, std::string> Cases[] = {
      {Lines({"NET=712", "NODE=123"}), "712/123"},
      {Lines({"NODE=5", "NET=1"}), "1/5"},
      {Lines({"NET 712", "NODEX123"}), "712/123"},
      {Lines({"NET=1", "NET=2", "NODE=3", "NODE=4"}), "2/4"},
      {Lines({"NETWORK=9", "NODES=8"}), "ORK=9/=8"},
      {Lines({"NET= 712 ", "NODE=123"}), " 712 /123"},
      {Lines({"net=712", "node=123"}), "/"},
      {"", "/"},
  };
  for (const auto& [File, Expected] : Cases) {
    Write("SCHEDULE.BBS", File);
    Read();
    EXPECT_EQ(Bytes(Settings.NodeAddress), Expected) << File;
  }
}

TEST_F(BbsConfig, SysopFileOf418LinesOrMoreGivesTheBoardName) {
  const std::string Quoted = "BOARDNAME=\"The Board\"";
  struct Case {
    std::string File;
    std::string BoardName;
  };
  const Case Cases[] = {
      {SysopFile(417, 5, Quoted), "Joe's Place "},
      {SysopFile(418, 5, Quoted), "The Board"},
      {SysopFile(1000, 999, Quoted), "The Board"},
      // A 1Ah after the last line end adds no line; text after the last line end does.
      {SysopFile(417, 5, Quoted) + "\x1A", "Joe's Place "},
      {SysopFile(417, 5, Quoted) + "last", "The Board"},
      {SysopFile(417, 5, Quoted) + "\r\n", "The Board"},
      {SysopFile(418), ""},
  };
  for (const Case& Each : Cases) {
    Write("Sysop.Bbs", Each.File);
    Read();
    EXPECT_EQ(Bytes(Settings.BoardName), Each.BoardName) << Each.File.size() << " bytes";
    // The location loses its underscores exactly when the board name comes from SYSOP.BBS.
    EXPECT_EQ(Bytes(Settings.Location),
              Each.BoardName == "Joe's Place " ? "East_Leigh" : "East Leigh");
    EXPECT_EQ(Bytes(Settings.SysopName), "Joe Bloggs");
  }
}

TEST_F(BbsConfig, BoardNameLineIsTakenFromItsTwelfthCharacter) {
  const std::pair<std::string, std::string> Cases[] = {
      {"BOARDNAME=\"The Board\"", "The Board"},
      {"BOARDNAME=TheBoard", "heBoard"},
      {"BOARDNAME=\"  Spaced  \"  ", "Spaced"},
      {"BOARDNAME=\"A\"\"B\"", "AB"},
      {"  XBOARDNAME=\"Elsewhere\"", "E=Elsewhere"},
      {"boardname=\"lower\"", ""},
      {"BOARDNAME=", ""},
  };
  for (const auto& [Line, Expected] : Cases) {
    Write("Sysop.Bbs", SysopFile(418, 200, Line));
    Read();
    EXPECT_EQ(Bytes(Settings.BoardName), Expected) << Line;
  }

  // Of several lines the last one wins.
  std::string File = SysopFile(418, 1, "BOARDNAME=\"First\"");
  File += "BOARDNAME=\"Second\"\r\n";
  Write("Sysop.Bbs", File);
  Read();
  EXPECT_EQ(Bytes(Settings.BoardName), "Second");
}

TEST_F(BbsConfig, NodeListLineIsTheFirstWhoseSevenCharactersMatch) {
  struct Case {
    std::string Schedule;
    std::string NodeList;
    std::string Location;
    std::string BoardName;
    std::string SysopName;
  };
  const Case Cases[] = {
      // Two lines with the board's address: the first one is used.
      {Lines({"NET=712", "NODE=123"}),
       Lines({NodeLine("712/123", "First", "First Board", "First Sysop"),
              NodeLine("712/123", "Second", "Second Board", "Second Sysop")}),
       "First", "First Board", "First Sysop"},
      // A three-character address matches no line that begins with it.
      {Lines({"NET=1", "NODE=5"}),
       Lines({NodeLine("1/5", "Short", "Short Board", "Short Sysop"),
              NodeLine("001/005", "Padded", "Padded Board", "Padded Sysop")}),
       "", "", ""},
      // A line shorter than seven characters is compared whole.
      {Lines({"NET=712", "NODE=12"}),
       Lines({"712/12", NodeLine("712/123", "Longer", "Board", "Sysop")}), "", "", ""},
      // The board name field ends on character 62, where the sysop field begins.
      {Lines({"NET=712", "NODE=123"}),
       Lines({Columns({{1, "712/123"}, {26, "Here"}, {42, "Board"}, {62, "XSysop"}})}), "Here",
       "Board               X", "XSysop"},
      // Fields past the line's end stay empty.
      {Lines({"NET=712", "NODE=123"}), Lines({Columns({{1, "712/123"}, {26, "Only Here"}})}),
       "Only Here", "", ""},
      {Lines({"NET=712", "NODE=123"}), "", "", "", ""},
  };
  for (const Case& Each : Cases) {
    Write("SCHEDULE.BBS", Each.Schedule);
    Write("nodelist.bbs", Each.NodeList);
    Read();
    EXPECT_EQ(Bytes(Settings.Location), Each.Location) << Each.NodeList;
    EXPECT_EQ(Bytes(Settings.BoardName), Each.BoardName) << Each.NodeList;
    EXPECT_EQ(Bytes(Settings.SysopName), Each.SysopName) << Each.NodeList;
  }
}

TEST_F(BbsConfig, SysopFileWayKeepsItsBoardNameWhenNoNodeLineMatches) {
  Write("Sysop.Bbs", SysopFile(420, 3, "BOARDNAME=\"Mine\""));
  Write("nodelist.bbs", Lines({NodeLine("999/999", "Far_Away", "Far Board", "Far Sysop")}));
  Read();
  EXPECT_EQ(Bytes(Settings.BoardName), "Mine");
  EXPECT_EQ(Bytes(Settings.Location), "");
  EXPECT_EQ(Bytes(Settings.SysopName), "");
}

TEST_F(BbsConfig, ReadingAgainLeavesNothingOfAnEarlierReading) {
  Read();
  Write("GT.CNF", "");
  Write("SCHEDULE.BBS", "");
  Read();
  EXPECT_EQ(FieldsOf(Settings), (ReadFields{"", "/", "", "", ""}));
}

TEST_F(BbsConfig, HostileFilesAreReadALineAtATime) {
  const std::string Megabyte(1 << 20, 'M');
  std::string Binary;
  for (int Byte = 0; Byte < 256; ++Byte) {
    if (Byte != '\r' && Byte != 0x1A) {
      Binary += static_cast<char>(Byte);
    }
  }
  // A line of megabytes and binary bytes before the wanted lines, one without any line end.
  Write("GT.CNF", "SM" + Megabyte + "\r\n" + Binary + "\r\nSM C:\\AREA\r\n" + Megabyte);
  Write("SCHEDULE.BBS", Binary + "\r\n" + Megabyte + "\r\nNET=712\r\nNODE=123");
  std::string NodeList = std::string(3 << 20, 'N') + "\r\n" + Binary + "\r\n";
  for (int Line = 0; Line < 1000000; ++Line) {
    NodeList += "1/1\r\n";
  }
  NodeList += NodeLine("712/123", std::string("Nul\0Town", 8), "Board", "Sysop") + "\r\n";
  Write("nodelist.bbs", NodeList);

  Read();
  EXPECT_EQ(Bytes(Settings.MessageAreaDir), "C:\\AREA");
  EXPECT_EQ(Bytes(Settings.NodeAddress), "712/123");
  EXPECT_EQ(Bytes(Settings.Location), std::string("Nul\0Town", 8));
  EXPECT_EQ(Bytes(Settings.SysopName), "Sysop");
}

TEST_F(BbsConfig, MissingFileStopsTheRunNamingIt) {
  const std::pair<const char*, const char*> Cases[] = {
      {"GT.CNF", "C:\\GT\\gt.cnf"},
      {"SCHEDULE.BBS", "C:\\GT\\schedule.bbs"},
      {"Sysop.Bbs", "C:\\GT\\sysop.bbs"},
      {"nodelist.bbs", "C:\\GT\\NODELIST.BBS"},
  };
  for (const auto& [HostName, DosPath] : Cases) {
    const std::string Saved = Remove(HostName);
    try {
      Read();
      ADD_FAILURE() << "no stop without " << HostName;
    } catch (const host::Stopped& Stop) {
      EXPECT_NE(Stop.Report.find("File not found"), std::string::npos) << Stop.Report;
      EXPECT_NE(Stop.Report.find(DosPath), std::string::npos) << Stop.Report;
    }
    Write(HostName, Saved);
  }
}

TEST_F(BbsConfig, MissingHomeFolderStopsTheRun) {
  Assign(Settings.HomeDir, View("C:\\NOWHERE"));
  EXPECT_THROW(Read(), host::Stopped);
}

TEST_F(BbsConfig, HomeFolderTooLongForItsFileNamesStopsTheRun) {
  // A path that would have to be cut must not open some other file.
  Assign(Settings.HomeDir, View("C:\\GT"));
  while (Settings.HomeDir.Length < MaxPathLength - 3) {
    Append(Settings.HomeDir, '\\');
  }
  EXPECT_THROW(Read(), host::Stopped);
}

struct RecipientCase {
  std::string Schedule;
  std::string SysopName;
  std::string RecipientName;
};

TEST_F(BbsConfig, RecipientComesFromTheStricterSecondReading) {
  Write("nodelist.bbs", Lines({NodeLine("712/123", "Here", "Board", "Joe Bloggs"),
                               NodeLine("7123/12", "Wide", "Wide Board", "Wide Sysop")}));
  const RecipientCase Cases[] = {
      {Lines({"NET=712", "NODE=123"}), "Joe Bloggs", "Joe Bloggs"},
      {Lines({"NODE=123", "NET=712"}), "Joe Bloggs", "Joe Bloggs"},
      // Without "=" only the first reading sees the parts.
      {Lines({"NET 712", "NODE 123"}), "Joe Bloggs", ""},
      // Longer parts: the first reading keeps them whole, the second cuts them to three.
      {Lines({"NET=7123", "NODE=1234"}), "", "Joe Bloggs"},
      {Lines({"NET=7123", "NODE=12"}), "Wide Sysop", ""},
      {Lines({"NET=712", "NODE=123", "NET=999"}), "", ""},
      {"", "", ""},
  };
  for (const RecipientCase& Case : Cases) {
    Write("SCHEDULE.BBS", Case.Schedule);
    Read();
    LookUpRecipient(Settings);
    EXPECT_EQ(Bytes(Settings.SysopName), Case.SysopName) << Case.Schedule;
    EXPECT_EQ(Bytes(Settings.RecipientName), Case.RecipientName) << Case.Schedule;
  }
}

TEST_F(BbsConfig, RecipientLookUpStopsTheRunWithoutItsFiles) {
  const std::pair<const char*, const char*> Cases[] = {
      {"SCHEDULE.BBS", "C:\\GT\\SCHEDULE.BBS"},
      {"nodelist.bbs", "C:\\GT\\NODELIST.BBS"},
  };
  for (const auto& [HostName, DosPath] : Cases) {
    const std::string Saved = Remove(HostName);
    try {
      LookUpRecipient(Settings);
      ADD_FAILURE() << "no stop without " << HostName;
    } catch (const host::Stopped& Stop) {
      EXPECT_NE(Stop.Report.find("File not found"), std::string::npos) << Stop.Report;
      EXPECT_NE(Stop.Report.find(DosPath), std::string::npos) << Stop.Report;
    }
    Write(HostName, Saved);
  }
}

}  // namespace
