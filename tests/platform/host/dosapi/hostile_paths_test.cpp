// Names that would lead the file API astray: NUL and control bytes in a path, and links
// where a file is made afresh or opened to be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::BytesOf;
using test_support::MakeDrive;

class HostilePathsTest : public ::testing::Test {
 protected:
  HostilePathsTest() {
    Dir.WriteFile("c/AREA/MESSAGE.CTL", "records");
    Dir.WriteFile("work/.keep", "");
    Dir.WriteFile("secret", "the sysop's own file");
  }
  host::DosOptions Options() const {
    host::DosOptions Given;
    Given.Drives = {MakeDrive('C', Dir.PathOf("c"))};
    Given.CurrentDir = Dir.PathOf("work");
    return Given;
  }
  ino_t InodeOf(const std::string& Relative) const {
    struct stat Status {};
    EXPECT_EQ(lstat(Dir.PathOf(Relative).c_str(), &Status), 0) << Relative;
    return Status.st_ino;
  }
  test_support::TempDir Dir;
};

TEST_F(HostilePathsTest, ControlBytesAnywhereInAPathAreNotFoundAndNothingIsMade) {
  const test_support::DosSession Session(Options());
  const std::vector<std::string> Paths = {
      std::string("C:\\AREA\\MESSAGE.CTL\0\\MESSAGE.CTL", 31),  // NUL: ends early on the host
      "C:\\AREA\\MESSAGE.CTL\x1B]2;t\x07",
      "C:\\AR\tEA\\x",
      "kalmex.rpt\r",
      std::string("\0", 1),
  };
  for (const std::string& Path : Paths) {
    SCOPED_TRACE(::testing::PrintToString(Path));
    FileHandle Handle = 0;
    EXPECT_EQ(DosOpen(BytesOf(Path), OpenAccess::ReadWrite, Handle), DosError::PathNotFound);
    EXPECT_EQ(DosCreate(BytesOf(Path), Handle), DosError::PathNotFound);
    EXPECT_EQ(DosCreateNew(BytesOf(Path), Handle), DosError::PathNotFound);
    EXPECT_EQ(DosDelete(BytesOf(Path)), DosError::PathNotFound);
    EXPECT_EQ(host::LastExtendedError().Code, DosError::PathNotFound);
  }
  EXPECT_EQ(Dir.ReadFile("c/AREA/MESSAGE.CTL"), "records");
  EXPECT_EQ(Dir.List("c/AREA"), std::vector<std::string>{"MESSAGE.CTL"});
  EXPECT_EQ(Dir.List("work"), std::vector<std::string>{".keep"});
}

TEST_F(HostilePathsTest, ANewFileIsNeverWrittenThroughALink) {
  struct Case {
    const char* Name;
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
      ASSERT_EQ(DosCreate(View("kalmex.rpt"), Handle), DosError::None);
      uint16_t Done = 0;
      ASSERT_EQ(DosWrite(Handle, "report", 6, Done), DosError::None);
      ASSERT_EQ(DosClose(Handle), DosError::None);
    }
    EXPECT_EQ(Dir.ReadFile("secret"), "the sysop's own file");
    EXPECT_FALSE(Dir.Exists("made"));
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(Dir.PathOf("work/kalmex.rpt"))));
    EXPECT_EQ(Dir.ReadFile("work/kalmex.rpt"), "report");
    std::filesystem::remove(Dir.PathOf("work/kalmex.rpt"));
  }
}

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

}  // namespace

namespace {

TEST_F(HostilePathsTest, AnExistingFileOpenedToBeWrittenIsNeverALink) {
  const struct {
    const char* Name;
    bool Hard;
  } Cases[] = {{"symbolic link", false}, {"second name", true}};
  for (const auto& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    const std::string Link = Dir.PathOf("c/AREA/KALMEX.HIS");
    if (Each.Hard) {
      std::filesystem::create_hard_link(Dir.PathOf("secret"), Link);
    } else {
      std::filesystem::create_symlink(Dir.PathOf("secret"), Link);
    }
    const test_support::DosSession Session(Options());
    FileHandle Handle = 0;
    for (const OpenAccess Access : {OpenAccess::Write, OpenAccess::ReadWrite}) {
      EXPECT_EQ(DosOpen(View("C:\\AREA\\KALMEX.HIS"), Access, Handle), DosError::AccessDenied);
    }
    // Read as it is: what reads a file's bytes changes nothing.
    ASSERT_EQ(DosOpen(View("C:\\AREA\\KALMEX.HIS"), OpenAccess::Read, Handle), DosError::None);
    EXPECT_EQ(DosClose(Handle), DosError::None);
    EXPECT_EQ(Dir.ReadFile("secret"), "the sysop's own file");
    std::filesystem::remove(Link);
  }
}

}  // namespace
