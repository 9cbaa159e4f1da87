// The DOS file API on host folders: DOS errors and the extended error, DOS names without
// regard to case, paths that cannot leave their drive, handles, CD-ROMs and a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/testing/faults.h"
#include "platform/pc.h"
#include "support/call_threads.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using host::DriveKind;
using test_support::BytesOf;
using test_support::MakeDrive;

// Runs the DOS file calls against real folders and checks the DOS codes, the extended error and
// what ends up on the host's disk. The fixture fills a temporary folder, maps it as a hard disk
// C:, an empty drive E: and a CD-ROM F:, and starts a DOS session on these options. The tests then
// open, read, write and delete by DOS path and compare with the host files through Dir. Later
// tests use up the handles, meet a named pipe and make the disk full, once by an injected fault
// and once by a limit on the file size.
class DosFilesTest : public ::testing::Test {
 protected:
  host::DosOptions MakeOptions() {
    Dir.WriteFile("c/GT/gt.cnf", "SM C:\\AREA\r\n");
    Dir.WriteFile("c/GT/NODELIST.BBS", "712/123 node list");
    Dir.WriteFile("f/README.TXT", "on the disc");
    // Lies beside the folder of C:, not in it, so that a path which climbs out of the drive would
    // find something to read.
    Dir.WriteFile("outside.txt", "beyond drive C:");
    host::DosOptions Options;
    Options.Drives = {MakeDrive('C', Dir.PathOf("c")), MakeDrive('E', "", DriveKind::NoMedium),
                      MakeDrive('F', Dir.PathOf("f"), DriveKind::CdRom)};
    // Names without a drive or a leading separator start here, which "nodelist.bbs" and
    // "../../outside.txt" in the tests rely on.
    Options.CurrentDir = Dir.PathOf("c/GT");
    return Options;
  }
  // The whole content of a file read through the DOS file API, or "#<code>" when it fails.
  static std::string ReadThroughDos(const std::string& Path) {
    FileHandle Handle = 0;
    // A failure is returned as text, so "#2" stands for FileNotFound and can be compared like any
    // content.
    if (const uint16_t Code = DosOpen(BytesOf(Path), OpenAccess::Read, Handle)) {
      return std::string("#").append(std::to_string(Code));
    }
    // One read is enough for the small files of these tests; of a file longer than 4096 bytes just
    // the beginning would come back.
    std::string Content(4096, '\0');
    uint16_t Done = 0;
    EXPECT_EQ(DosRead(Handle, Content.data(), static_cast<uint16_t>(Content.size()), Done), 0);
    EXPECT_EQ(DosClose(Handle), 0);
    Content.resize(Done);
    return Content;
  }
  static FileHandle Create(const std::string& Path) {
    FileHandle Handle = 0;
    EXPECT_EQ(DosCreate(BytesOf(Path), Handle), 0) << Path;
    return Handle;
  }
  test_support::TempDir Dir;
  // The order of these three members matters, as they are set up from top to bottom: MakeOptions
  // writes into Dir, and Session starts from Given.
  host::DosOptions Given = MakeOptions();
  test_support::DosSession Session{Given};
};

TEST_F(DosFilesTest, FailedOpenGivesDosErrorAndExtendedError) {
  struct Case {
    const char* Path;
    uint16_t Code;
    uint8_t Class, Action, Locus;
  };
  // A letter that is not mapped gives the same answer as a missing folder, while a mapped drive
  // without a medium gives DriveNotReady with a class, action and locus of its own. Opening a
  // folder as a file is refused as access denied, not as not found.
  const std::vector<Case> Cases = {
      {"C:\\eztest.tst", DosError::FileNotFound, 0x08, 0x01, 0x00},
      {"G:\\eztest.tst", DosError::PathNotFound, 0x08, 0x01, 0x00},         // letter not mapped
      {"C:\\NODIR\\eztest.tst", DosError::PathNotFound, 0x08, 0x01, 0x00},  // folder missing
      {"C:\\GT\\gt.cnf\\x", DosError::PathNotFound, 0x08, 0x01, 0x00},      // a file as a folder
      {"E:\\eztest.tst", DosError::DriveNotReady, 0x02, 0x07, 0x02},        // no medium
      {"C:\\GT", DosError::AccessDenied, 0x03, 0x03, 0x02},                 // a folder
      {"", DosError::PathNotFound, 0x08, 0x01, 0x00},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Path);
    FileHandle Handle = 0;
    EXPECT_EQ(DosOpen(View(Each.Path), OpenAccess::Read, Handle), Each.Code);
    const host::ExtendedError Extended = host::LastExtendedError();
    EXPECT_EQ(Extended.Code, Each.Code);
    EXPECT_EQ(Extended.Class, Each.Class);
    EXPECT_EQ(Extended.Action, Each.Action);
    EXPECT_EQ(Extended.Locus, Each.Locus);
    // A successful call leaves the extended error as it was.
    EXPECT_EQ(DosOpen(View("C:\\GT\\gt.cnf"), OpenAccess::Read, Handle), 0);
    // Closed in each round, so that the cases do not use up the handles.
    EXPECT_EQ(DosClose(Handle), 0);
    EXPECT_EQ(host::LastExtendedError().Code, Each.Code);
  }
}

TEST_F(DosFilesTest, ExtendedErrorThroughInt21) {
  FileHandle Handle = 0;
  ASSERT_EQ(DosOpen(View("C:\\eztest.tst"), OpenAccess::Read, Handle), DosError::FileNotFound);
  Registers Regs;
  // AH = 59h asks for the extended error. The values in CX and DX are there to be found again: the
  // locus goes into CH, while CL and DX must come back as they were.
  Regs.AX = 0x5900;
  Regs.CX = 0x00AA;
  Regs.DX = 0x1234;
  host::DosInterrupt(Regs);
  EXPECT_EQ(Regs.AX, 2);
  EXPECT_EQ(Regs.BX, 0x0801);  // class 08h, action 01h
  EXPECT_EQ(Regs.CX, 0x00AA);  // locus 00h in CH
  EXPECT_EQ(Regs.DX, 0x1234);
}

// The six spellings reach one file: in another case, with either separator or a doubled one,
// through "." and "..", and as a bare name from the current folder.
TEST_F(DosFilesTest, NamesMatchWithoutRegardToCaseAndSeparatorsMix) {
  const std::string NodeList = "712/123 node list";
  for (const char* Path : {"C:\\GT\\NODELIST.BBS", "C:\\gt\\nodelist.bbs", "c:/Gt//NodeList.Bbs",
                           "C:\\\\GT\\.\\nodelist.bbs", "nodelist.bbs", "..\\GT\\nodelist.bbs"}) {
    SCOPED_TRACE(Path);
    EXPECT_EQ(ReadThroughDos(Path), NodeList);
  }
  // Resolving gives the name as it is spelled on the host's disk, not as the program spelled it,
  // since the host may tell the two apart.
  EXPECT_EQ(host::ResolveDosPath("C:\\gt\\nodelist.bbs"), Dir.PathOf("c/GT/NODELIST.BBS"));
  EXPECT_EQ(ReadThroughDos(Dir.PathOf("c/GT/NODELIST.BBS")), NodeList);  // a host path
}

TEST_F(DosFilesTest, ExactNameWinsOverOneThatDiffersInCase) {
  // Needs a host file system that keeps these two names apart; otherwise the second write would
  // replace the first.
  Dir.WriteFile("c/readme", "lower");
  Dir.WriteFile("c/README", "upper");
  EXPECT_EQ(ReadThroughDos("C:\\readme"), "lower");
  EXPECT_EQ(ReadThroughDos("C:\\README"), "upper");
  EXPECT_EQ(ReadThroughDos("C:\\ReadMe"), "upper");  // the first in byte order
}

TEST_F(DosFilesTest, NewFileTakesItsNameAsSpelledAndExistingOneIsReused) {
  FileHandle Handle = Create("C:\\gt\\NewFile.Txt");
  ASSERT_EQ(DosClose(Handle), 0);
  Handle = Create("C:\\GT\\nodelist.bbs");  // empties NODELIST.BBS rather than adding a file
  ASSERT_EQ(DosClose(Handle), 0);
  // The list is in byte order: "NODELIST.BBS" comes before "NewFile.Txt" because 'O' is less than
  // 'e', and "gt.cnf" comes last. Three names, not four, show that no second node list was made.
  EXPECT_EQ(Dir.List("c/GT"), (std::vector<std::string>{"NODELIST.BBS", "NewFile.Txt", "gt.cnf"}));
  EXPECT_EQ(Dir.ReadFile("c/GT/NODELIST.BBS"), "");
}

TEST_F(DosFilesTest, CreateNewRefusesAFileThatIsThere) {
  FileHandle Handle = 0;
  ASSERT_EQ(DosCreateNew(View("C:\\GT\\Fresh.Ctl"), Handle), 0);
  uint16_t Done = 0;
  ASSERT_EQ(DosWrite(Handle, "kept", 4, Done), 0);
  ASSERT_EQ(DosClose(Handle), 0);
  // The spelling differs from the file's, so the refusal shows that the search without regard to
  // case comes before the creation. The content checked below proves that the refused call did not
  // empty the file either.
  EXPECT_EQ(DosCreateNew(View("C:\\gt\\FRESH.CTL"), Handle), DosError::FileExists);
  EXPECT_EQ(host::LastExtendedError().Code, DosError::FileExists);
  EXPECT_EQ(Dir.ReadFile("c/GT/Fresh.Ctl"), "kept");
}

TEST_F(DosFilesTest, PathsCannotClimbOutOfTheirDrive) {
  // A ".." at the root of the drive stays at the root, so however many there are, the path ends in
  // the folder of C:.
  EXPECT_EQ(host::ResolveDosPath("C:\\..\\..\\outside.txt"), Dir.PathOf("c/outside.txt"));
  // Code 2 is "file not found": the path was read as C:\outside.txt, whose folder exists but which
  // has no such file.
  EXPECT_EQ(ReadThroughDos("C:\\..\\outside.txt"), "#2");
  EXPECT_EQ(host::ResolveDosPath("C:\\GT\\..\\..\\..\\GT\\gt.cnf"), Dir.PathOf("c/GT/gt.cnf"));
  EXPECT_EQ(ReadThroughDos("C:/GT/../../../gt/GT.CNF"), "SM C:\\AREA\r\n");
  // Host paths are the machine's own: ".." goes up from the current folder.
  EXPECT_EQ(ReadThroughDos("../../outside.txt"), "beyond drive C:");
}

// Ten bytes are written, so -4 from the end is 6 and the read of 16 gets four. 3 from the start
// and 2 more make 5; the cut there leaves "01234", and "ab" goes on behind it.
TEST_F(DosFilesTest, ReadWriteSeekAndTruncate) {
  const FileHandle Handle = Create("C:\\data.bin");
  uint16_t Done = 0;
  ASSERT_EQ(DosWrite(Handle, "0123456789", 10, Done), 0);
  EXPECT_EQ(Done, 10);
  uint32_t Position = 0;
  ASSERT_EQ(DosSeek(Handle, -4, SeekOrigin::End, Position), 0);
  EXPECT_EQ(Position, 6U);
  char Bytes[16] = {};
  ASSERT_EQ(DosRead(Handle, Bytes, sizeof Bytes, Done), 0);
  EXPECT_EQ(std::string(Bytes, Done), "6789");  // short only at the end of the file
  ASSERT_EQ(DosSeek(Handle, 3, SeekOrigin::Start, Position), 0);
  ASSERT_EQ(DosSeek(Handle, 2, SeekOrigin::Current, Position), 0);
  EXPECT_EQ(Position, 5U);
  ASSERT_EQ(DosTruncate(Handle), 0);
  ASSERT_EQ(DosWrite(Handle, "ab", 2, Done), 0);
  ASSERT_EQ(DosCommit(Handle), 0);
  ASSERT_EQ(DosClose(Handle), 0);
  EXPECT_EQ(Dir.ReadFile("c/data.bin"), "01234ab");
}

TEST_F(DosFilesTest, AFileReadFromStartToEndComesWholeAndMovesKeepTheProgramsPosition) {
  // Long enough for several reads that take more than the program asks for.
  std::string Content;
  // Running numbers make the pieces of the text differ, so a block that is lost, repeated or
  // shifted shows up in the comparison.
  for (int Index = 0; Content.size() < 3000000; ++Index) {
    Content += std::to_string(Index) + ",";
  }
  Dir.WriteFile("c/long.txt", Content);
  FileHandle Handle = 0;
  ASSERT_EQ(DosOpen(BytesOf("C:\\long.txt"), OpenAccess::ReadWrite, Handle), 0);
  std::string Read;
  std::string Buffer(65024, '\0');
  uint16_t Done = 0;
  // A short read marks the end of the file. Three million bytes in pieces of 65024 make 46 full
  // reads and a short one.
  do {
    ASSERT_EQ(DosRead(Handle, Buffer.data(), static_cast<uint16_t>(Buffer.size()), Done), 0);
    Read.append(Buffer, 0, Done);
  } while (Done == Buffer.size());
  // Compared inside EXPECT_TRUE, so that a failure prints two sizes and not megabytes of text.
  EXPECT_TRUE(Read == Content) << Read.size() << " of " << Content.size() << " bytes";

  // Each move, write and cut starts where the program's reads have come to, however much
  // the reads before it took ahead.
  uint32_t Position = 0;
  // 65024 bytes and then 4976 bring the program to 70000. The ASSERT macros leave just this lambda
  // when they fail; the checks after each call then catch a wrong position.
  const auto ReadTo70000 = [&] {
    ASSERT_EQ(DosSeek(Handle, 0, SeekOrigin::Start, Position), 0);
    ASSERT_EQ(DosRead(Handle, Buffer.data(), 65024, Done), 0);
    ASSERT_EQ(DosRead(Handle, Buffer.data(), 70000 - 65024, Done), 0);
  };
  ReadTo70000();
  ASSERT_EQ(DosSeek(Handle, 0, SeekOrigin::Current, Position), 0);
  EXPECT_EQ(Position, 70000U);
  ReadTo70000();
  // The write covers 70000 to 70002, so the next read must begin at 70003. That read takes 1000
  // bytes and the one after it 10, which puts the cut at 70003 + 1010 = 71013.
  ASSERT_EQ(DosWrite(Handle, "###", 3, Done), 0);
  ASSERT_EQ(DosRead(Handle, Buffer.data(), 1000, Done), 0);
  EXPECT_EQ(Buffer.substr(0, 10), Content.substr(70003, 10));
  ASSERT_EQ(DosRead(Handle, Buffer.data(), 10, Done), 0);
  ASSERT_EQ(DosTruncate(Handle), 0);
  ASSERT_EQ(DosClose(Handle), 0);
  std::string Expected = Content.substr(0, 71013);
  Expected.replace(70000, 3, "###");
  EXPECT_TRUE(Dir.ReadFile("c/long.txt") == Expected);
}

TEST_F(DosFilesTest, HandlesRunOutAndBadHandlesAreRefused) {
  std::vector<FileHandle> Handles;
  FileHandle Handle = 0;
  while (DosOpen(View("C:\\GT\\gt.cnf"), OpenAccess::Read, Handle) == DosError::None) {
    Handles.push_back(Handle);
    // Ends the test if handles never run out, instead of looping on.
    ASSERT_LE(Handles.size(), 100U);
  }
  EXPECT_EQ(Handles.size(), 15U);  // twenty handles, five of them the standard devices
  EXPECT_EQ(host::LastExtendedError().Code, DosError::TooManyOpenFiles);
  EXPECT_EQ(Handles.front(), 5);
  ASSERT_EQ(DosClose(Handles[3]), 0);
  EXPECT_EQ(DosClose(Handles[3]), DosError::InvalidHandle);
  // With fourteen files still open, the freed number is the one place left, so this open must
  // succeed and get it.
  EXPECT_EQ(DosOpen(View("C:\\GT\\gt.cnf"), OpenAccess::Read, Handle), 0);
  EXPECT_EQ(Handle, Handles[3]);
  // Set to a value other than 0, to prove that a refused read clears the count.
  uint16_t Done = 7;
  char Byte = 0;
  // Handle 0 is one of the five standard devices and is refused here, although it is a number that
  // DOS knows.
  EXPECT_EQ(DosRead(0, &Byte, 1, Done), DosError::InvalidHandle);
  EXPECT_EQ(Done, 0);
  EXPECT_EQ(DosWrite(Handle, "x", 1, Done), DosError::AccessDenied);  // opened for reading
  EXPECT_EQ(DosTruncate(Handle), DosError::AccessDenied);
}

// The three refusals on F: come from the kind of the drive: the host folder behind it is an
// ordinary one that the test itself wrote to.
TEST_F(DosFilesTest, CdRomIsReadOnlyAndDeleteWorksOnFilesOnly) {
  FileHandle Handle = 0;
  EXPECT_EQ(ReadThroughDos("F:\\readme.txt"), "on the disc");
  EXPECT_EQ(DosOpen(View("F:\\README.TXT"), OpenAccess::ReadWrite, Handle), DosError::AccessDenied);
  EXPECT_EQ(DosCreate(View("F:\\NEW.TXT"), Handle), DosError::AccessDenied);
  EXPECT_EQ(DosDelete(View("F:\\README.TXT")), DosError::AccessDenied);
  EXPECT_EQ(DosDelete(View("E:\\X.TXT")), DosError::DriveNotReady);
  EXPECT_EQ(DosDelete(View("C:\\GT")), DosError::AccessDenied);
  EXPECT_EQ(DosDelete(View("C:\\GT\\missing.txt")), DosError::FileNotFound);
  EXPECT_EQ(DosDelete(View("C:\\NODIR\\missing.txt")), DosError::PathNotFound);
  // The name is spelled in another case than the file's, so deleting has to search in the same way
  // as opening does.
  EXPECT_EQ(DosDelete(View("C:\\gt\\GT.CNF")), 0);
  EXPECT_FALSE(Dir.Exists("c/GT/gt.cnf"));
  EXPECT_TRUE(Dir.Exists("f/README.TXT"));
}

TEST_F(DosFilesTest, SpecialFilesAreRefusedWithoutWaiting) {
  // A named pipe with nobody at its other end: opening it must not wait for one.
  ASSERT_EQ(mkfifo(Dir.PathOf("c/eztest.tst").c_str(), 0600), 0);
  // Opening a pipe for reading or for writing alone would wait for the other end, while opening it
  // for both would succeed at once on Linux. All three must be refused, so the type of the file
  // has to decide.
  for (const OpenAccess Access : {OpenAccess::Read, OpenAccess::Write, OpenAccess::ReadWrite}) {
    SCOPED_TRACE(static_cast<int>(Access));
    FileHandle Handle = 0;
    EXPECT_EQ(DosOpen(View("C:\\EZTEST.TST"), Access, Handle), DosError::AccessDenied);
    EXPECT_EQ(host::LastExtendedError().Code, DosError::AccessDenied);
  }
  FileHandle Handle = 0;
  EXPECT_EQ(DosCreate(View("C:\\eztest.tst"), Handle), DosError::AccessDenied);
  // Every handle is free again.
  std::vector<FileHandle> Handles;
  // The three opens and the create that failed above must not have kept a handle: the full number
  // of 15 is still to be had.
  while (DosOpen(View("C:\\GT\\gt.cnf"), OpenAccess::Read, Handle) == DosError::None) {
    Handles.push_back(Handle);
  }
  EXPECT_EQ(Handles.size(), 15U);
}

TEST_F(DosFilesTest, InjectedFullDiskGivesShortWrites) {
  Dir.WriteFile("c/other.dat", "");
  const FileHandle Full = Create("C:\\BIG.DAT");
  FileHandle Other = 0;
  ASSERT_EQ(DosOpen(View("C:\\other.dat"), OpenAccess::Write, Other), 0);
  // Leaves room for 10 bytes in files of this name. A full disk is not an error code here: the
  // call returns 0 and the shortage shows in the count, 10 of 16 and then 0 of 1.
  host::InjectDiskFull("BIG.DAT", 10);
  uint16_t Done = 0;
  EXPECT_EQ(DosWrite(Full, "0123456789abcdef", 16, Done), 0);
  EXPECT_EQ(Done, 10);
  EXPECT_EQ(DosWrite(Full, "g", 1, Done), 0);
  EXPECT_EQ(Done, 0);
  EXPECT_EQ(DosWrite(Other, "unaffected", 10, Done), 0);  // another name
  EXPECT_EQ(Done, 10);
  // Overwriting bytes the file has needs no room.
  uint32_t Position = 0;
  ASSERT_EQ(DosSeek(Full, 2, SeekOrigin::Start, Position), 0);
  // From position 2 there are 8 bytes left in a file of 10, so 8 of the 12 are written over old
  // ones and the 4 that would lengthen the file are dropped.
  EXPECT_EQ(DosWrite(Full, "XYZWVUTSRQPO", 12, Done), 0);
  EXPECT_EQ(Done, 8);
  host::ClearInjectedFaults();
  // The position stands at 10 after the short write, so "end" follows directly behind the ten
  // bytes once there is room again.
  EXPECT_EQ(DosWrite(Full, "end", 3, Done), 0);
  EXPECT_EQ(Done, 3);
  ASSERT_EQ(DosClose(Full), 0);
  ASSERT_EQ(DosClose(Other), 0);
  EXPECT_EQ(Dir.ReadFile("c/BIG.DAT"), "01XYZWVUTSend");
}

TEST_F(DosFilesTest, FileSizeLimitIsAFullDisk) {
  // In a child, so that the limit stays there.
  test_support::StopIdleCallThreads();
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // The child starts the DOS layer anew on the same drives, so that it does not depend on what
    // the parent had running.
    host::StartDos(Given);
    const rlimit Limit{100, 100};
    // At the limit the host writes the 100 bytes that fit. A further write would raise SIGXFSZ,
    // which ends a process by default, so the layer must turn this into a short count and survive.
    setrlimit(RLIMIT_FSIZE, &Limit);
    FileHandle Handle = 0;
    uint16_t Done = 0;
    const std::string Bytes(150, 'x');
    const bool Short = DosCreate(View("C:\\LIMIT.DAT"), Handle) == 0 &&
                       DosWrite(Handle, Bytes.data(), 150, Done) == 0 && Done == 100;
    // Leaves without running the parent's clean-up a second time in the child; the temporary
    // folder must still be there for the check at the end. The exit code carries the result, as a
    // failed EXPECT in the child would not reach the parent.
    _exit(Short ? 0 : 1);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  // Checked before the exit status, which has a meaning only for a child that ended by itself.
  ASSERT_TRUE(WIFEXITED(Status)) << "killed by signal " << WTERMSIG(Status);
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  EXPECT_EQ(Dir.ReadFile("c/LIMIT.DAT"), std::string(100, 'x'));
}

}  // namespace
