// The kalmex binary run as root on a board that belongs to another user: the run acts as
// that user, so that nothing the user plants in the board (links, devices, a forged journal,
// an SM line naming a folder of root's) makes it change a byte outside what the user may
// change; and a stale report of root's does not lock the user out. Skipped unless root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "binary_fixture.h"
#include "msgbase/message.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/testing/faults.h"
#include "platform/host/testing/simulated_pc.h"
#include "support/child_process.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace run_test {
namespace {

namespace fs = std::filesystem;

// The board's user: no entry in the passwd file needed.
constexpr uid_t BoardUser = 12345;
constexpr gid_t BoardGroup = 12345;

void GiveTo(const std::string& Path, uid_t User, gid_t Group) {
  ASSERT_EQ(lchown(Path.c_str(), User, Group), 0) << Path;
}

// Everything below Folder, the folder itself too, given to the board's user.
void GiveAllTo(const test_support::TempDir& Folder, uid_t User, gid_t Group) {
  GiveTo(Folder.Path(), User, Group);
  for (const auto& Entry : fs::recursive_directory_iterator(Folder.Path())) {
    GiveTo(Entry.path().string(), User, Group);
  }
}

class RootRunTest : public BinaryTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "only a run as root takes on the board's user";
    }
    // Root's own files beside the board, which the board's user can read but not change.
    fs::permissions(Outside.Path(), fs::perms(0755));
    Outside.WriteFile("root-only", std::string(3 * 128, 'r'));
    fs::permissions(Outside.PathOf("root-only"), fs::perms(0600));
    Outside.WriteFile("root-file", "root's file\r\n");
    Outside.MakeFolder("FOLDER");
    Outside.MakeFolder("AREA/GTMSGS");
    GiveAllTo(Folder, BoardUser, BoardGroup);
  }

  // A link planted by the board's user in the board.
  void Plant(const std::string& Name, const std::string& Target) const {
    fs::remove_all(Folder.PathOf(Name));
    fs::create_symlink(Target, Folder.PathOf(Name));
    GiveTo(Folder.PathOf(Name), BoardUser, BoardGroup);
  }

  test_support::TempDir Outside;
};

TEST_F(RootRunTest, PostsAsTheBoardsUser) {
  // A new area: the run makes MESSAGE.CTL and the text file, as the user.
  fs::remove(Folder.PathOf(Control));
  fs::remove_all(Folder.PathOf(std::string(AreaDir) + "/GTMSGS"));
  Folder.MakeFolder(std::string(AreaDir) + "/GTMSGS");
  GiveAllTo(Folder, BoardUser, BoardGroup);
  // A report that a run as root left behind, which the user cannot even read.
  Folder.WriteFile("kalmex.rpt", "root's stale report\r\n");
  fs::permissions(Folder.PathOf("kalmex.rpt"), fs::perms(0600));
  GiveTo(Folder.PathOf("kalmex.rpt"), 0, 0);

  const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Result.Errors, "");
  EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
  for (const std::string& Made : {Control, std::string(AreaDir) + "/GTMSGS/00001.MES"}) {
    struct stat Status {};
    ASSERT_EQ(stat(Folder.PathOf(Made).c_str(), &Status), 0) << Made;
    EXPECT_EQ(Status.st_uid, BoardUser) << Made;
    EXPECT_EQ(Status.st_gid, BoardGroup) << Made;
  }
  const std::string Text = Folder.ReadFile(std::string(AreaDir) + "/GTMSGS/00001.MES");
  EXPECT_NE(Text.find("HardDisk(s) Usuage Report"), std::string::npos);
  EXPECT_EQ(Text.find("root's stale report"), std::string::npos);
}

TEST_F(RootRunTest, NothingPlantedInTheBoardChangesAByteOutsideIt) {
  const std::string Area = std::string(AreaDir);
  const struct {
    const char* Name;
    std::function<void()> Prepare;
    std::string Errors;  // the start of the one error line
  } Cases[] = {
      {"MESSAGE.CTL a link to a root-only file",
       [&] { Plant(Control, Outside.PathOf("root-only")); },
       "kalmex: Access denied: GT\\MSGS\\SYSOP\\MESSAGE.CTL ("},
      {"MESSAGE.CTL a second name of a root-only file",
       [&] {
         fs::remove(Folder.PathOf(Control));
         fs::create_hard_link(Outside.PathOf("root-only"), Folder.PathOf(Control));
       },
       "kalmex: Access denied: GT\\MSGS\\SYSOP\\MESSAGE.CTL ("},
      {"the message file a link to a root file", [&] { Plant(Text, Outside.PathOf("root-file")); },
       "kalmex: Access denied: GT\\MSGS\\SYSOP\\GTMSGS\\00005.MES ("},
      {"GTMSGS a link to a root folder", [&] { Plant(Area + "/GTMSGS", Outside.PathOf("FOLDER")); },
       "kalmex: Access denied: GT\\MSGS\\SYSOP\\GTMSGS\\00005.MES ("},
      {"NODELIST.BBS a link to the terminal multiplexer",
       [&] { Plant("GT/NODELIST.BBS", "/dev/ptmx"); },
       "kalmex: Access denied: C:\\GT\\NODELIST.BBS ("},
      {"an SM line naming a folder of root's",
       [&] {
         Folder.WriteFile("GT/gt.cnf", "SM " + Outside.PathOf("AREA") + "\r\n");
         GiveTo(Folder.PathOf("GT/gt.cnf"), BoardUser, BoardGroup);
       },
       "kalmex: Access denied: " + Outside.PathOf("AREA") + "\\MESSAGE.CTL ("},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Prepare();
    const auto OutsideBefore = FilesBelow(Outside);
    const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Errors.rfind(Case.Errors, 0), 0U) << Result.Errors;
    EXPECT_EQ(Result.Errors.find('\n'), Result.Errors.size() - 1) << "one line";
    EXPECT_EQ(FilesBelow(Outside), OutsideBefore);
    EXPECT_EQ(Outside.List("FOLDER"), std::vector<std::string>{});
    EXPECT_EQ(Outside.List("AREA"), std::vector<std::string>{"GTMSGS"});
    // The next case starts from the sample board again.
    fs::remove_all(Folder.PathOf("GT"));
    fs::remove(Folder.PathOf("kalmex.rpt"));
    CopySampleBoard(Folder);
    GiveAllTo(Folder, BoardUser, BoardGroup);
  }
}

TEST_F(RootRunTest, AForgedJournalOverARootFileChangesNothingOfIt) {
  // A journal as a posting killed before it removed it leaves: it says the base grew by a
  // record and a message, and a run puts back what it says.
  host::SimulatedPcOptions Options;
  Options.Drives = {host::DriveMapping{'C', Folder.Path(), host::DriveKind::FixedDisk, {}}};
  Options.CurrentDir = Folder.Path();
  Folder.WriteFile("kalmex.rpt", "a report\r\n");
  const auto Post = [&](std::uint32_t KillAt) {
    return test_support::RunInChild([&] {
      host::SimulatedPc Pc(Options);
      if (KillAt != 0) {
        host::InjectFileStepFault(host::FileStepFault{.Step = KillAt});
      }
      MessageHeader Header;
      MessagePosting Posting;
      const test_support::HeldReport Report;
      PostMessage(View("GT\\MSGS\\SYSOP"), Header, View("1.05"), Report.Handle, Posting);
      return static_cast<int>(host::FileStepsTaken());
    });
  };
  const std::string ControlBefore = Folder.ReadFile(Control);
  const std::string TextBefore = Folder.ReadFile(Text);
  const test_support::ChildEnd Whole = Post(0);
  ASSERT_GT(Whole.ExitStatus, 0);
  Folder.WriteFile(Control, ControlBefore);
  Folder.WriteFile(Text, TextBefore);
  ASSERT_EQ(Post(static_cast<std::uint32_t>(Whole.ExitStatus)).Signal, SIGKILL);
  const std::string Journal = std::string(AreaDir) + "/MESSAGE.JNL";
  ASSERT_TRUE(Folder.Exists(Journal));
  fs::remove(Folder.PathOf("kalmex.rpt"));
  // The files it names are now second names of root's files, regular files that a link
  // check cannot tell from the board's own.
  Outside.WriteFile("root-only", Folder.ReadFile(Control));
  fs::permissions(Outside.PathOf("root-only"), fs::perms(0600));
  Outside.WriteFile("root-file", Folder.ReadFile(Text));
  for (const auto& [Name, Target] :
       {std::pair{Control, "root-only"}, std::pair{Text, "root-file"}}) {
    fs::remove(Folder.PathOf(Name));
    fs::create_hard_link(Outside.PathOf(Target), Folder.PathOf(Name));
  }
  GiveAllTo(Folder, BoardUser, BoardGroup);
  GiveTo(Outside.PathOf("root-only"), 0, 0);
  GiveTo(Outside.PathOf("root-file"), 0, 0);
  const auto OutsideBefore = FilesBelow(Outside);

  const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
  EXPECT_NE(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(FilesBelow(Outside), OutsideBefore);
}

TEST_F(RootRunTest, AWorkingFolderOfRootsTakesNoReportFromTheBoardsUser) {
  const test_support::TempDir Work;  // root's, 0700
  // The area by its full path, so that the run comes as far as its report.
  Folder.WriteFile("GT/gt.cnf", "SM " + Folder.PathOf(AreaDir) + "\r\n");
  GiveTo(Folder.PathOf("GT/gt.cnf"), BoardUser, BoardGroup);
  const ProcessResult Result = RunIn(Work, {KALMEX_BINARY}, {DriveC(), "GTPATH=C:\\GT"});
  // The user cannot even look into it: relative paths there lead nowhere.
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Errors, "kalmex: Path not found: kalmex.rpt\n");
  EXPECT_EQ(Work.List(), std::vector<std::string>{});
  EXPECT_EQ(Folder.ReadFile(Control).size(), 3U * 128) << "nothing posted";
}

TEST_F(RootRunTest, ABoardOfRootsKeepsARootRun) {
  // Only root may write the area.
  GiveAllTo(Folder, 0, 0);
  fs::permissions(Folder.PathOf(AreaDir), fs::perms(0700));
  const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\GT"});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Errors;
  EXPECT_EQ(Folder.ReadFile(Control).size(), 4U * 128);
}

TEST_F(RootRunTest, AHomeFolderThatIsNotThereIsLookedForAsWhoeverCouldMakeIt) {
  const struct {
    const char* Name;
    fs::perms Mode;  // of the board's folder, which would hold C:\NOTHERE
    std::string Errors;
  } Cases[] = {
      // Only its owner could make it: the run looks for it as that user, and stops on gt.cnf.
      {"in a folder of the board's user", fs::perms(0755),
       "kalmex: Path not found: C:\\NOTHERE\\gt.cnf (" + Folder.PathOf("NOTHERE/gt.cnf") + ")\n"},
      // Anyone could make it meanwhile: nothing of it is read.
      {"in a folder that others may write", fs::perms(01777),
       "kalmex: Path not found: C:\\NOTHERE (" + Folder.PathOf("NOTHERE") + ")\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::permissions(Folder.Path(), Case.Mode);
    const ProcessResult Result = Run({DriveC(), "GTPATH=C:\\NOTHERE"});
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Errors, Case.Errors);
    EXPECT_FALSE(Folder.Exists("kalmex.rpt"));
  }
}

}  // namespace
}  // namespace run_test
