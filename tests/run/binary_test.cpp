// The kalmex binary run for real, without any terminal: its options, its exit statuses, the
// files it leaves, its one line of error report (a turn or a lock held by another run among
// its causes), and nothing ever on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "binary_fixture.h"
#include "platform/host/process/options.h"
#include "process.h"
#include "run_fixture.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"
#include "survey/report.h"

namespace run_test {
namespace {

namespace fs = std::filesystem;

// Reads both board files before the run and compares them afterwards, so the old records are shown
// to stay byte for byte while one new record and one new text are added. C: and F: are checked
// against fixed figures, D: against what the file system itself reports.
TEST_F(BinaryTest, PostsWithoutATerminalAndWritesNothingToStandardOutput) {
  const std::string ControlBefore = Folder.ReadFile(Control);
  const std::string TextBefore = Folder.ReadFile(Text);
  // D: is a host folder as it is, F: a disk of 60 GiB, 3 GiB of it free.
  const std::string DriveD = Folder.MakeFolder("d");
  // The geometry is bytes per sector, sectors per cluster, clusters in total and clusters free.
  // For F: a cluster is 512 * 64 = 32768 bytes, so 1966080 clusters are 64424509440 bytes and
  // 98304 free ones are 3221225472, which leaves 61203283968 used. The row of F: below is checked
  // against these three numbers.
  const std::string Drives =
      DriveC() + ";D=" + DriveD + ";F=" + Folder.MakeFolder("f") + ",geometry=512:64:1966080:98304";
  const ProcessResult Result = Run({Drives, "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Result.Output, "");
  EXPECT_EQ(Result.Errors, "");

  const std::string ControlAfter = Folder.ReadFile(Control);
  // One record is 128 bytes. This has to be an ASSERT: had the file not grown, the substr calls
  // below would start past its end and throw instead of reporting a failure.
  ASSERT_EQ(ControlAfter.size(), ControlBefore.size() + 128);
  EXPECT_EQ(ControlAfter.substr(0, ControlBefore.size()), ControlBefore);
  // The length 2 is given because the second expected byte is a NUL, which would otherwise end the
  // literal after one byte.
  EXPECT_EQ(ControlAfter.substr(ControlBefore.size() + 1, 2), std::string("\x2A\x00", 2));
  EXPECT_EQ(ControlAfter.substr(ControlBefore.size() + 34, 10), "Joe Bloggs");
  const std::string TextAfter = Folder.ReadFile(Text);
  // The new text begins where the last byte of the old file was, so that byte is cut off before
  // the expected start is put together. Everything ahead of it must still be there unchanged.
  const std::string Start = TextBefore.substr(0, TextBefore.size() - 1) + "\x18SOM1\r\n\r\n";
  EXPECT_EQ(TextAfter.substr(0, Start.size()), Start);
  // Every row in the unit of the largest Total: F:'s, or the folder's file system's when it
  // is larger. A figure in that unit is the Used field of a row of that Total.
  struct statvfs FileSystem {};
  ASSERT_EQ(statvfs(DriveD.c_str(), &FileSystem), 0);
  // The block count is widened before the multiplication, so that the product is formed in 64 bits
  // whatever the width of the statvfs fields.
  const uint64_t TotalD = uint64_t{FileSystem.f_blocks} * FileSystem.f_frsize;
  // Formats a byte count as the table would. The larger of D:'s total and F:'s 64424509440 is
  // passed as the Total so that it settles the unit, and the count goes in as Used, the one text
  // that is read back.
  const auto InTableUnit = [&](uint64_t Bytes) {
    UsageFigureText Total, Used, Spare;
    FormatUsageFigures(std::max<uint64_t>(TotalD, 64424509440), Bytes, 0, Total, Used, Spare);
    return test_support::StringOf(Used);
  };
  // The full row of C: is not compared, only Total and Used: 65535 clusters of 32768 bytes are
  // 2147450880, and 1000 free ones leave 2114682880.
  EXPECT_NE(TextAfter.find("\xB3 C: HDDSK \xB3 " + InTableUnit(2147450880) + std::string(8, ' ') +
                           InTableUnit(2114682880)),
            std::string::npos)
      << TextAfter;
  EXPECT_NE(
      TextAfter.find("\xB3 F: HDDSK \xB3 " + InTableUnit(64424509440) + std::string(8, ' ') +
                     InTableUnit(61203283968) + std::string(7, ' ') + InTableUnit(3221225472)),
      std::string::npos);
  // Only the Total of D: is compared. Its used and free space belong to a live file system and may
  // change between the run and the statvfs call.
  EXPECT_NE(TextAfter.find("\xB3 D: HDDSK \xB3 " + InTableUnit(TotalD)), std::string::npos)
      << TextAfter;
  // The report file exists only while a run is at work. After a run that ended well it must be
  // gone from the working folder.
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
}

TEST_F(BinaryTest, OptionsAnswerWithoutTouchingTheBoardOrTheWorkingFolder) {
  // One row for each command line. Wrong usage ends with status 64, also when a valid option
  // stands before the unknown one, as in --help -x. The row for --drives leaves status and output
  // open, since its list depends on the machine.
  const struct {
    std::vector<std::string> Arguments;
    std::optional<int> Status;          // not looked at when empty
    std::optional<std::string> Output;  // the same
    bool UsageError;
  } Cases[] = {
      {{"--help"}, 0, host::UsageText(), false},
      {{"-h"}, 0, host::UsageText(), false},
      {{"--version"}, 0, "kalmex 1.05\n", false},
      {{"-V"}, 0, "kalmex 1.05\n", false},
      {{"--bogus"}, 64, "", true},
      {{"C:\\GT"}, 64, "", true},
      {{"--help", "-x"}, 64, "", true},
      {{"--drives"}, std::nullopt, std::nullopt, false},
      {{"--forecast"}, 0, std::nullopt, false},
  };
  const auto Before = Everything();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Arguments.front());
    // Everything a run needs is set: an option that ran the job would post.
    const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"}, Case.Arguments);
    if (Case.Status) {
      EXPECT_EQ(Result.ExitStatus, *Case.Status) << Result.Errors;
    }
    if (Case.Output) {
      EXPECT_EQ(Result.Output, *Case.Output);
    }
    if (Case.UsageError) {
      // rfind with position 0 can match only at the very start, so this is a prefix check that
      // does not search the rest of the text.
      EXPECT_EQ(Result.Errors.rfind("kalmex: ", 0), 0U) << Result.Errors;
      EXPECT_TRUE(Result.Errors.ends_with("; try 'kalmex --help'\n")) << Result.Errors;
      EXPECT_EQ(Result.Errors.find('\n'), Result.Errors.size() - 1) << "one line";
    } else if (Case.Status == 0) {
      EXPECT_EQ(Result.Errors, "");
    }
    // Compared after each option and not once at the end, so that a change is reported under the
    // option that made it.
    EXPECT_EQ(Everything(), Before);
  }
}

TEST_F(BinaryTest, WithoutGtpathOneLineSaysWhatToSetAndNothingIsTouched) {
  const auto Before = Everything();
  // The empty string stands for a GTPATH that is left out of the environment, the other for one
  // that is set but empty. Both must give the same error line.
  for (const char* Gtpath : {"", "GTPATH="}) {
    SCOPED_TRACE(Gtpath);
    std::vector<std::string> Environment = {DriveC()};
    if (*Gtpath != '\0') {
      Environment.emplace_back(Gtpath);
    }
    const ProcessResult Result = Run(Environment);
    EXPECT_EQ(Result.ExitStatus, 1);
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(Result.Errors,
              "kalmex: GTPATH is not set: set it to the board's home folder, e.g. "
              "GTPATH=/srv/bbs/GT or GTPATH='C:\\GT'\n");
    EXPECT_EQ(Everything(), Before);
  }
}

TEST_F(BinaryTest, AFileErrorEndsWithStatusTwoAndOneLineNamingTheDosAndTheHostFile) {
  Folder.MakeFolder("EMPTY");
  const std::string Board = Folder.Path();
  // The DOS name is reported as GTPATH spelled it, case, dots and doubled backslash included,
  // while the name in brackets is the host file it leads to, in the folder's real case. A host
  // path as GTPATH works the same way. E: has no host folder, so there the brackets give the
  // reason instead.
  const struct {
    std::string Gtpath;
    std::string Errors;
  } Cases[] = {
      {"C:\\EMPTY", "kalmex: File not found: C:\\EMPTY\\gt.cnf (" + Board + "/EMPTY/gt.cnf)\n"},
      {"c:\\gt\\..\\Empty\\",
       "kalmex: File not found: c:\\gt\\..\\Empty\\\\gt.cnf (" + Board + "/EMPTY/gt.cnf)\n"},
      {Board + "/EMPTY",
       "kalmex: File not found: " + Board + "/EMPTY\\gt.cnf (" + Board + "/EMPTY/gt.cnf)\n"},
      {"E:\\GT", "kalmex: Path not found: E:\\GT\\gt.cnf (drive E: is not in KALMEX_DRIVES)\n"},
  };
  for (const auto& Case : Cases) {
    const ProcessResult Result = Run({DriveC(), "GTPATH=" + Case.Gtpath});
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(Result.Errors, Case.Errors);
  }
}

TEST_F(BinaryTest, AnAreaThatCannotTakeAMessageStopsTheRunBeforeAnythingIsMade) {
  const std::string Messages = std::string(AreaDir) + "/GTMSGS";
  // FileInstead puts a plain file in the folder's place: the name exists then, but no message can
  // be made below it. All three cases must give the same error.
  const struct {
    const char* Name;
    bool KeepRecords;  // MESSAGE.CTL stays (else the area is new)
    bool FileInstead;  // a file named GTMSGS where the folder was
  } Cases[] = {
      {"a new area without GTMSGS", false, false},
      {"an area with its records but without GTMSGS", true, false},
      {"GTMSGS a file", true, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case damages its board, so it gets a copy of its own and not the fixture's, which would
    // carry the damage on to the next case.
    const test_support::TempDir Board;
    CopySampleBoard(Board);
    fs::remove_all(Board.PathOf(Messages));
    if (!Case.KeepRecords) {
      fs::remove(Board.PathOf(Control));
    }
    if (Case.FileInstead) {
      Board.WriteFile(Messages, "not a folder");
    }
    // Taken after the damage is done, so that the comparison below shows what the run changed and
    // not what the test did.
    const auto Before = FilesBelow(Board);
    const ProcessResult Result =
        RunIn(Board, {KALMEX_BINARY},
              {"KALMEX_DRIVES=C=" + Board.Path() + ",geometry=512:64:65535:1000", "GTPATH=C:\\GT"});
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Errors,
              "kalmex: Path not found: GT\\MSGS\\SYSOP\\GTMSGS (" + Board.PathOf(Messages) + ")\n");
    // No MESSAGE.CTL made, no kalmex.rpt left: nothing at all.
    EXPECT_EQ(FilesBelow(Board), Before);
  }
}

TEST_F(BinaryTest, ATurnOrALockThatAnotherRunHoldsStopsTheRunAfterTheDeadline) {
  const std::string Board = Folder.Path();
  // The two waits come at different points of a run. The turn is waited for before kalmex.rpt is
  // made, so no report is left; the lock on MESSAGE.CTL is met when the report is already there,
  // and it stays behind.
  const struct {
    const char* Name;
    bool WholeFolder;  // the working folder's turn, else the lock of MESSAGE.CTL
    std::string Errors;
    bool ReportStays;
  } Cases[] = {
      {"the working folder's turn", true,
       "kalmex: Another run holds the turn of the working folder for longer than 5 s (" + Board +
           ")\n",
       false},
      {"the lock of MESSAGE.CTL", false,
       "kalmex: Lock violation: GT\\MSGS\\SYSOP\\MESSAGE.CTL (" + Board + "/" + Control +
           ": another run holds its lock for longer than 5 s)\n",
       true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Before = FilesBelow(Folder);
    // Held as another run holds them: a lock on the folder, or on all of MESSAGE.CTL.
    const int Held = open(Folder.PathOf(Case.WholeFolder ? "" : Control).c_str(),
                          (Case.WholeFolder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    ASSERT_GE(Held, 0);
    // Zeroed, so start and length are 0: from the first byte to the end of the file, however long
    // it grows. An open file description lock also needs l_pid to be 0, and F_OFD_SETLK fails
    // without it.
    struct flock Range {};
    Range.l_type = F_WRLCK;
    Range.l_whence = SEEK_SET;
    ASSERT_EQ(Case.WholeFolder ? flock(Held, LOCK_EX) : fcntl(Held, F_OFD_SETLK, &Range), 0);
    const auto Start = std::chrono::steady_clock::now();
    const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
    const auto Took = std::chrono::steady_clock::now() - Start;
    // Closing the only descriptor drops either kind of lock. It must come after the run, and
    // before the next case starts one of its own.
    close(Held);
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Errors, Case.Errors);
    // The lower bound shows that the run did wait its 5 seconds and did not give up at the first
    // refusal.
    EXPECT_GE(Took, std::chrono::seconds(5));
    auto After = FilesBelow(Folder);
    // erase returns how many entries it removed, so this line both checks whether the report is
    // there and takes it out, leaving a listing that can be compared with the one from before.
    EXPECT_EQ(After.erase("kalmex.rpt"), Case.ReportStays ? 1U : 0U);
    EXPECT_EQ(After, Before) << "the message base is untouched";
    // The next case begins without a report. When there is none to remove, this does nothing.
    fs::remove(Folder.PathOf("kalmex.rpt"));
  }
}

TEST_F(BinaryTest, AReportThatCannotBeMadeNamesTheWorkingFolder) {
  // A folder that already has the report's name keeps the file from being made, even for root,
  // whom plain permission bits would not stop.
  Folder.MakeFolder("kalmex.rpt");
  const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Errors,
            "kalmex: Access denied: kalmex.rpt (" + Folder.Path() + "/kalmex.rpt)\n");
}

TEST_F(BinaryTest, ABadDriveTableEndsWithStatusThreeBeforeAnythingIsTouched) {
  const std::string Board = Folder.Path();
  // In order: a letter that is refused, a folder that does not exist, an unknown flag, the same
  // letter twice in different case, and 11 free clusters on a disk of only 10.
  const std::string Cases[] = {
      "A=" + Board,
      "C=" + Board + "/no such folder",
      "C=" + Board + ",floppy",
      "C=" + Board + ";c=" + Board,
      "C=" + Board + ",geometry=512:64:10:11",
  };
  for (const std::string& Drives : Cases) {
    SCOPED_TRACE(Drives);
    const ProcessResult Result = Run({"KALMEX_DRIVES=" + Drives, "GTPATH=C:\\GT"});
    EXPECT_EQ(Result.ExitStatus, 3);
    EXPECT_EQ(Result.Output, "");
    // Without this check an empty text would pass the one-line test below: find gives npos, and
    // size() - 1 wraps around to the same value.
    ASSERT_FALSE(Result.Errors.empty());
    EXPECT_EQ(Result.Errors.rfind("kalmex: ", 0), 0U) << Result.Errors;
    EXPECT_EQ(Result.Errors.find('\n'), Result.Errors.size() - 1) << "one line: " << Result.Errors;
    EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
    // The sample board has three records of 128 bytes, so 384 bytes mean that nothing was posted.
    EXPECT_EQ(Folder.ReadFile(Control).size(), 3U * 128);
  }
}

// A CR LF text with its line ends made LF: all of them, or every second one.
std::string WithLineFeeds(const std::string& CrLfText, bool EverySecondOnly) {
  std::string Changed;
  std::size_t Start = 0;
  for (int Line = 0; Start < CrLfText.size(); ++Line) {
    const std::size_t End = CrLfText.find("\r\n", Start);
    // A last line without a line end is copied as it is, and none is added to it.
    if (End == std::string::npos) {
      Changed += CrLfText.substr(Start);
      break;
    }
    Changed += CrLfText.substr(Start, End - Start);
    // Lines count from 0, so in the mixed form the first line gets LF and the second keeps CR LF:
    // "a\r\nb\r\nc\r\n" becomes "a\nb\r\nc\n".
    Changed += EverySecondOnly && Line % 2 == 1 ? "\r\n" : "\n";
    Start = End + 2;
  }
  return Changed;
}

TEST_F(BinaryTest, BoardFilesWithLfOrMixedLineEndsPostTheSameMessage) {
  const std::vector<std::string> Command = AtFrozenTime({KALMEX_BINARY});
  if (Command.empty()) {
    GTEST_SKIP() << "faketime is missing";
  }
  // The board's files in CR LF; SYSOP.BBS has 418 lines, so that its board name is used
  // and the node list's location loses its underscore only when all of them are counted.
  std::map<std::string, std::string> CrLfFiles;
  for (const char* Name : {"GT/gt.cnf", "GT/SCHEDULE.BBS", "GT/SYSOP.BBS", "GT/NODELIST.BBS"}) {
    CrLfFiles[Name] = Folder.ReadFile(Name);
  }
  // The loop adds 411 lines, for the numbers 7 to 417, to the 7 lines that bring the count to 418.
  for (int Line = 7; Line < 418; ++Line) {
    CrLfFiles["GT/SYSOP.BBS"] += "; further settings\r\n";
  }
  // Each run posts to a fresh copy of the board at the same moment.
  auto PostedMessageBase = [&](const std::map<std::string, std::string>& Changes) {
    const test_support::TempDir Board;
    CopySampleBoard(Board);
    for (const auto& [Name, Bytes] : CrLfFiles) {
      // A file named in Changes is written with those bytes, every other one in its CR LF form, so
      // a run differs from the expected one only in what Changes names.
      Board.WriteFile(Name, Changes.contains(Name) ? Changes.at(Name) : Bytes);
    }
    std::vector<std::string> Environment = FrozenClockEnvironment;
    Environment.push_back("KALMEX_DRIVES=C=" + Board.Path() + ",geometry=512:64:65535:1000");
    Environment.emplace_back("GTPATH=C:\\GT");
    const ProcessResult Result = RunIn(Board, Command, Environment);
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
    // The line below the table names C:'s folder, each board's own.
    std::string Posted = Board.ReadFile(Control) + Board.ReadFile(Text);
    // Each board lies in a folder with a different name. Unless that name is replaced, no two
    // results could be equal.
    const size_t Folder = Posted.find(Board.Path());
    if (Folder != std::string::npos) {
      Posted.replace(Folder, Board.Path().size(), "(board)");
    }
    return Posted;
  };
  const std::string Expected = PostedMessageBase({});
  // The new record is the fourth, so its addressee starts at 3 * 128 + 34 = 418. This check and
  // the next make sure that the text all others are compared with is a real post, with the
  // location free of its underscore.
  ASSERT_EQ(Expected.substr(3 * 128 + 34, 10), "Joe Bloggs") << "the new record's addressee";
  ASSERT_NE(Expected.find("East Leigh"), std::string::npos);

  std::map<std::string, std::string> AllLf;
  for (const auto& [Name, CrLf] : CrLfFiles) {
    // Each file is changed alone first, so a failure names the file and the form of line end. The
    // run with every file changed comes last.
    for (const bool Mixed : {false, true}) {
      SCOPED_TRACE(Name + (Mixed ? " with mixed line ends" : " with LF line ends"));
      EXPECT_EQ(PostedMessageBase({{Name, WithLineFeeds(CrLf, Mixed)}}), Expected);
    }
    AllLf[Name] = WithLineFeeds(CrLf, false);
  }
  SCOPED_TRACE("every file with LF line ends");
  EXPECT_EQ(PostedMessageBase(AllLf), Expected);
}

TEST_F(BinaryTest, FilesARootRunMakesInTheAreaBelongToTheAreasOwner) {
  // Giving a folder to another user needs root, so without it the test could not even set up its
  // board.
  if (geteuid() != 0) {
    GTEST_SKIP() << "only a run as root changes owners";
  }
  // A new area: its MESSAGE.CTL and message file are made by this run.
  fs::remove(Folder.PathOf(Control));
  fs::remove_all(Folder.PathOf(std::string(AreaDir) + "/GTMSGS"));
  const std::string Messages = Folder.MakeFolder(std::string(AreaDir) + "/GTMSGS");
  // The ids need no account on the machine, as chown takes plain numbers. The message folder gets
  // another group than the area, which shows that each new file follows the folder it lies in and
  // not one owner for the whole board.
  constexpr uid_t Owner = 4242;
  constexpr gid_t Group = 4343;
  ASSERT_EQ(chown(Folder.PathOf(AreaDir).c_str(), Owner, Group), 0);
  ASSERT_EQ(chown(Messages.c_str(), Owner, Group + 1), 0);

  const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Errors;
  const struct {
    std::string Name;
    uid_t Owner;
    gid_t Group;
  } Made[] = {{Control, Owner, Group},
              {std::string(AreaDir) + "/GTMSGS/00001.MES", Owner, Group + 1}};
  for (const auto& File : Made) {
    struct stat Status {};
    ASSERT_EQ(stat(Folder.PathOf(File.Name).c_str(), &Status), 0) << File.Name;
    EXPECT_EQ(Status.st_uid, File.Owner) << File.Name;
    EXPECT_EQ(Status.st_gid, File.Group) << File.Name;
  }
}

TEST_F(BinaryTest, ErrorLinesShowControlAndHighBytesAsTheirCodes) {
  // The byte values 1B, 07 and E1 must come out as a backslash, an x and two hex digits, while the
  // printable characters between them stay. Written raw, they could act on the terminal that shows
  // the error.
  Folder.WriteFile("GT/gt.cnf", "SM GT\\MSGS\\SYSOP\x1B]2;t\x07\xE1\r\n");
  const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Errors, "kalmex: Path not found: GT\\MSGS\\SYSOP\\x1B]2;t\\x07\\xE1\\GTMSGS\n");
}

}  // namespace
}  // namespace run_test
