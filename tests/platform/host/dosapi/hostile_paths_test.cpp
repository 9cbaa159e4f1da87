// Names that would lead the file API astray: NUL and control bytes in a path, links where a
// file is made afresh, links, pipes and devices in a board file's place or in the place of
// the message area's text folder, and second names of a file opened to be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::BytesOf;
using test_support::MakeDrive;

// Gives each test a fresh host tree: folder c served as drive C:, folder work as the current
// directory, and the file secret outside both. The tests plant links or odd entries straight in
// the host tree, make the DOS calls while a DosSession lives, then read the tree back through Dir.
// A call that got out through a link shows up as a changed secret or an extra entry.
class HostilePathsTest : public ::testing::Test {
 protected:
  HostilePathsTest() {
    Dir.WriteFile("c/AREA/MESSAGE.CTL", "records");
    Dir.WriteFile("work/.keep", "");
    Dir.WriteFile("secret", "the sysop's own file");
  }
  // The current directory lies outside drive C:'s folder, so a bare name such as kalmex.rpt lands
  // in work and a full C: path lands in c.
  host::DosOptions Options() const {
    host::DosOptions Given;
    Given.Drives = {MakeDrive('C', Dir.PathOf("c"))};
    Given.CurrentDir = Dir.PathOf("work");
    return Given;
  }
  // Uses lstat, so a link gives its own inode and not that of the file it leads to.
  ino_t InodeOf(const std::string& Relative) const {
    struct stat Status {};
    EXPECT_EQ(lstat(Dir.PathOf(Relative).c_str(), &Status), 0) << Relative;
    return Status.st_ino;
  }
  test_support::TempDir Dir;
};

TEST_F(HostilePathsTest, ControlBytesAnywhereInAPathAreNotFoundAndNothingIsMade) {
  const test_support::DosSession Session(Options());
  // The strings holding a NUL are built with a length, since a plain literal would stop at that
  // byte; the last one is a single NUL, not an empty path. The others put control bytes at the end
  // of a name, inside a folder name and after a bare name.
  const std::vector<std::string> Paths = {
      std::string("C:\\AREA\\MESSAGE.CTL\0\\MESSAGE.CTL", 31),  // NUL: ends early on the host
      "C:\\AREA\\MESSAGE.CTL\x1B]2;t\x07",
      "C:\\AR\tEA\\x",
      "kalmex.rpt\r",
      std::string("\0", 1),
  };
  for (const std::string& Path : Paths) {
    // PrintToString escapes the control bytes, so a failure message does not send them raw to the
    // terminal.
    SCOPED_TRACE(::testing::PrintToString(Path));
    FileHandle Handle = 0;
    EXPECT_EQ(DosOpen(BytesOf(Path), OpenAccess::ReadWrite, Handle), DosError::PathNotFound);
    EXPECT_EQ(DosCreate(BytesOf(Path), Handle), DosError::PathNotFound);
    EXPECT_EQ(DosCreateNew(BytesOf(Path), Handle), DosError::PathNotFound);
    EXPECT_EQ(DosDelete(BytesOf(Path)), DosError::PathNotFound);
    // The extended error is that of the last call, the delete.
    EXPECT_EQ(host::LastExtendedError().Code, DosError::PathNotFound);
  }
  // Cut at its NUL, the first path would name this existing file: a create would empty it and a
  // delete would remove it.
  EXPECT_EQ(Dir.ReadFile("c/AREA/MESSAGE.CTL"), "records");
  EXPECT_EQ(Dir.List("c/AREA"), std::vector<std::string>{"MESSAGE.CTL"});
  EXPECT_EQ(Dir.List("work"), std::vector<std::string>{".keep"});
}

TEST_F(HostilePathsTest, ANewFileIsNeverWrittenThroughALink) {
  struct Case {
    const char* Name;
    // A plain function pointer is enough because the lambdas capture nothing; the test's Dir is
    // handed to them instead.
    void (*Make)(const test_support::TempDir& Dir);
  };
  const Case Cases[] = {
      {"symbolic link to a file",
       [](const auto& Dir) {
         std::filesystem::create_symlink(Dir.PathOf("secret"), Dir.PathOf("work/kalmex.rpt"));
       }},
      {"symbolic link to nothing yet",
       [](const auto& Dir) {
         std::filesystem::create_symlink(Dir.PathOf("made"), Dir.PathOf("work/kalmex.rpt"));
       }},
      {"second name of a file",
       [](const auto& Dir) {
         std::filesystem::create_hard_link(Dir.PathOf("secret"), Dir.PathOf("work/kalmex.rpt"));
       }},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Each.Make(Dir);
    {
      const test_support::DosSession Session(Options());
      FileHandle Handle = 0;
      // The create has to succeed with the link in place: the name is given a new file of its own,
      // not refused.
      ASSERT_EQ(DosCreate(View("kalmex.rpt"), Handle), DosError::None);
      uint16_t Done = 0;
      ASSERT_EQ(DosWrite(Handle, "report", 6, Done), DosError::None);
      ASSERT_EQ(DosClose(Handle), DosError::None);
    }
    EXPECT_EQ(Dir.ReadFile("secret"), "the sysop's own file");
    EXPECT_FALSE(Dir.Exists("made"));
    // symlink_status looks at the entry itself; a check that followed links would also accept a
    // link to a regular file. For the second name this holds either way, and it is the text of
    // secret that tells.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(Dir.PathOf("work/kalmex.rpt"))));
    EXPECT_EQ(Dir.ReadFile("work/kalmex.rpt"), "report");
    // Frees the name, since the next case's link cannot be made over an existing entry.
    std::filesystem::remove(Dir.PathOf("work/kalmex.rpt"));
  }
}

// The counterpart of the link cases: a file with one name keeps its inode and only loses its
// contents.
TEST_F(HostilePathsTest, AFileOfItsOwnIsEmptiedInPlace) {
  Dir.WriteFile("work/kalmex.rpt", "an old report");
  const ino_t Before = InodeOf("work/kalmex.rpt");
  const test_support::DosSession Session(Options());
  FileHandle Handle = 0;
  ASSERT_EQ(DosCreate(View("kalmex.rpt"), Handle), DosError::None);
  ASSERT_EQ(DosClose(Handle), DosError::None);
  EXPECT_EQ(Dir.ReadFile("work/kalmex.rpt"), "");
  EXPECT_EQ(InodeOf("work/kalmex.rpt"), Before);
}

TEST_F(HostilePathsTest, NoLinkPipeOrDeviceInAFilesPlaceIsOpenedOrWrittenThrough) {
  namespace fs = std::filesystem;
  Dir.WriteFile("c/AREA/GTMSGS/00005.MES", "messages");
  Dir.WriteFile("c/OTHER/00005.MES", "another folder's file");
  const std::string Secret = Dir.PathOf("secret");
  const struct {
    const char* Name;
    // A std::function, because these lambdas capture the test's folder and paths.
    std::function<void()> Plant;
    std::string_view Path;  // the DOS path opened
    bool NeedsRoot;
  } Cases[] = {
      {"the file is a link to a file",
       [&] {
         fs::remove(Dir.PathOf("c/AREA/MESSAGE.CTL"));
         fs::create_symlink(Secret, Dir.PathOf("c/AREA/MESSAGE.CTL"));
       },
       "C:\\AREA\\MESSAGE.CTL", false},
      {"the file is a link to a missing file",
       [&] {
         fs::remove(Dir.PathOf("c/AREA/MESSAGE.CTL"));
         fs::create_symlink(Dir.PathOf("made"), Dir.PathOf("c/AREA/MESSAGE.CTL"));
       },
       "C:\\AREA\\MESSAGE.CTL", false},
      {"the file is a named pipe",
       [&] {
         fs::remove(Dir.PathOf("c/AREA/MESSAGE.CTL"));
         // An ASSERT inside the lambda leaves only the lambda, so after a failure the test still
         // goes on with this case.
         ASSERT_EQ(mkfifo(Dir.PathOf("c/AREA/MESSAGE.CTL").c_str(), 0600), 0);
       },
       "C:\\AREA\\MESSAGE.CTL", false},
      {"the file is a link to a terminal device",
       [&] {
         fs::remove(Dir.PathOf("c/AREA/MESSAGE.CTL"));
         fs::create_symlink("/dev/ptmx", Dir.PathOf("c/AREA/MESSAGE.CTL"));
       },
       "C:\\AREA\\MESSAGE.CTL", false},
      {"the file is a character device",
       [&] {
         fs::remove(Dir.PathOf("c/AREA/MESSAGE.CTL"));
         ASSERT_EQ(mknod(Dir.PathOf("c/AREA/MESSAGE.CTL").c_str(), S_IFCHR | 0666, makedev(1, 3)),
                   0);
       },
       "C:\\AREA\\MESSAGE.CTL", true},
      {"the text folder is a link to another folder",
       [&] {
         fs::remove_all(Dir.PathOf("c/AREA/GTMSGS"));
         // The other folder holds a file of the same name, so following the link would find
         // something to open or delete. The DOS path spells the folder in lower case, which must
         // still match GTMSGS on the host.
         fs::create_directory_symlink(Dir.PathOf("c/OTHER"), Dir.PathOf("c/AREA/GTMSGS"));
       },
       "C:\\AREA\\gtmsgs\\00005.MES", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Skips before planting, so the tree stays ready for the next case; GTEST_SKIP would end the
    // whole test.
    if (Case.NeedsRoot && geteuid() != 0) {
      std::cout << "[  SKIPPED ] " << Case.Name << ": only root makes a device node\n";
      continue;
    }
    Case.Plant();
    const auto OtherBefore = Dir.ReadFile("c/OTHER/00005.MES");
    {
      const test_support::DosSession Session(Options());
      const ByteView Path{Case.Path.data(), static_cast<uint32_t>(Case.Path.size())};
      FileHandle Handle = 0;
      // No open succeeds, so there is no handle to close.
      for (const OpenAccess Access : {OpenAccess::Read, OpenAccess::Write, OpenAccess::ReadWrite}) {
        EXPECT_EQ(DosOpen(Path, Access, Handle), DosError::AccessDenied);
      }
      EXPECT_EQ(host::LastExtendedError().Code, DosError::AccessDenied);
      // In the file's own place something is there; through a linked text folder nothing
      // is made or removed. A delete in the file's place removes that entry alone.
      const bool InFolder = Case.Path.find("gtmsgs") != std::string_view::npos;
      // Comes before the delete: once the entry is gone, the name would be free and the create
      // would no longer report FileExists.
      EXPECT_EQ(DosCreateNew(Path, Handle),
                InFolder ? DosError::AccessDenied : DosError::FileExists);
      EXPECT_EQ(DosDelete(Path), InFolder ? DosError::AccessDenied : DosError::None);
    }
    EXPECT_EQ(Dir.ReadFile("secret"), "the sysop's own file");
    EXPECT_EQ(Dir.ReadFile("c/OTHER/00005.MES"), OtherBefore);
    EXPECT_EQ(Dir.List("c/OTHER"), std::vector<std::string>{"00005.MES"});
    EXPECT_FALSE(Dir.Exists("made"));
    // Put the board back for the next case.
    fs::remove_all(Dir.PathOf("c/AREA"));
    // remove_all takes away a link without entering it, so c/OTHER outlives the case whose text
    // folder is still linked.
    Dir.WriteFile("c/AREA/MESSAGE.CTL", "records");
    Dir.WriteFile("c/AREA/GTMSGS/00005.MES", "messages");
  }
}

// Marks the limit of the refusals above: links count against the file and its text folder, not
// against the area or the drive's folder.
TEST_F(HostilePathsTest, LinksAboveTheBoardFilesAreFollowed) {
  namespace fs = std::filesystem;
  // The area, and the drive's folder itself, linked elsewhere by the sysop.
  Dir.WriteFile("elsewhere/AREA/GTMSGS/00005.MES", "messages");
  fs::create_directory_symlink(Dir.PathOf("elsewhere/AREA"), Dir.PathOf("c/LINKED"));
  fs::create_directory_symlink(Dir.PathOf("c"), Dir.PathOf("drive"));
  host::DosOptions Given = Options();
  // The path now crosses two links: drive leads to c, and LINKED inside it to elsewhere/AREA.
  Given.Drives = {MakeDrive('C', Dir.PathOf("drive"))};
  const test_support::DosSession Session(Given);
  FileHandle Handle = 0;
  ASSERT_EQ(DosOpen(View("C:\\LINKED\\GTMSGS\\00005.MES"), OpenAccess::ReadWrite, Handle),
            DosError::None);
  char Bytes[8] = {};
  uint16_t Done = 0;
  EXPECT_EQ(DosRead(Handle, Bytes, sizeof Bytes, Done), DosError::None);
  // The eight letters fill Bytes with no room for a terminator, so the string is built from the
  // count read.
  EXPECT_EQ(std::string(Bytes, Done), "messages");
  EXPECT_EQ(DosClose(Handle), DosError::None);
  ASSERT_EQ(DosCreateNew(View("C:\\LINKED\\GTMSGS\\00006.MES"), Handle), DosError::None);
  EXPECT_EQ(DosClose(Handle), DosError::None);
  // Looks at the real folder, to prove the new file went through both links.
  EXPECT_TRUE(Dir.Exists("elsewhere/AREA/GTMSGS/00006.MES"));
  EXPECT_EQ(DosDelete(View("C:\\LINKED\\GTMSGS\\00006.MES")), DosError::None);
  EXPECT_FALSE(Dir.Exists("elsewhere/AREA/GTMSGS/00006.MES"));
  // A missing text folder is still a path not found.
  EXPECT_EQ(DosOpen(View("C:\\AREA\\GTMSGS\\00001.MES"), OpenAccess::Read, Handle),
            DosError::PathNotFound);
}

}  // namespace

namespace {

TEST_F(HostilePathsTest, AFileOpenedToBeWrittenUnderASecondNameIsRefused) {
  // KALMEX.HIS and secret are now one file under two names, so a write through either would change
  // both.
  std::filesystem::create_hard_link(Dir.PathOf("secret"), Dir.PathOf("c/AREA/KALMEX.HIS"));
  const test_support::DosSession Session(Options());
  FileHandle Handle = 0;
  // Opening to write keeps the existing contents, so it cannot swap in a new file as DosCreate
  // does and is refused instead.
  for (const OpenAccess Access : {OpenAccess::Write, OpenAccess::ReadWrite}) {
    EXPECT_EQ(DosOpen(View("C:\\AREA\\KALMEX.HIS"), Access, Handle), DosError::AccessDenied);
  }
  // Read as it is: what reads a file's bytes changes nothing.
  ASSERT_EQ(DosOpen(View("C:\\AREA\\KALMEX.HIS"), OpenAccess::Read, Handle), DosError::None);
  EXPECT_EQ(DosClose(Handle), DosError::None);
  EXPECT_EQ(Dir.ReadFile("secret"), "the sysop's own file");
}

}  // namespace
