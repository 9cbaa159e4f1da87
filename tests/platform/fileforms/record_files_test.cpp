// Record files read and written at offsets, and append files: where the new text begins
// (the first 1Ah among the last 128 bytes, or the end), and putting a file back exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fileforms/files.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/testing/faults.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::BytesOf;
using test_support::MakeDrive;
using test_support::StringOf;

// Each test gets a fresh temporary host folder mounted as drive C: and a DOS session running on
// it. The tests act through DOS paths and then check the host files underneath, so both views must
// agree. Members are built in declaration order: the folder first, then the options that make
// directories in it, then the session that uses those options. Reordering them would use a member
// before it exists.
class RecordFilesTest : public ::testing::Test {
 protected:
  host::DosOptions MakeOptions() {
    host::DosOptions Options;
    Options.Drives = {MakeDrive('C', Dir.MakeFolder("c"))};
    // Made up front because opening files does not create folders; it also shows up in the
    // listings of AREA below.
    Dir.MakeFolder("c/AREA/GTMSGS");
    return Options;
  }
  test_support::TempDir Dir;
  host::DosOptions Given = MakeOptions();
  test_support::DosSession Session{Given};
};

TEST_F(RecordFilesTest, RecordsAtOffsetsInAFileCreatedWhenMissing) {
  RecordFile File;
  ASSERT_TRUE(Succeeded(OpenRecordFile(File, View("C:\\AREA\\MESSAGE.CTL"))));
  EXPECT_EQ(File.Size, 0U);
  EXPECT_TRUE(Dir.Exists("c/AREA/MESSAGE.CTL"));
  const std::string First(128, 'a');
  const std::string Second(128, 'b');
  EXPECT_EQ(WriteAtOffset(File.Handle, 0, First.data(), 128), DosError::None);
  EXPECT_EQ(WriteAtOffset(File.Handle, 128, Second.data(), 128), DosError::None);
  char Record[128] = {};
  // Reading the second record, not the first, would expose an offset that is ignored.
  EXPECT_EQ(ReadAtOffset(File.Handle, 128, Record, 128), DosError::None);
  EXPECT_EQ(std::string(Record, 128), Second);
  // Only 56 bytes are there.
  EXPECT_EQ(ReadAtOffset(File.Handle, 200, Record, 128), DosError::GeneralFailure);
  // Cutting at 128 drops the second record, so the file on the host must equal the first one
  // alone.
  EXPECT_EQ(CutAtOffset(File.Handle, 128), DosError::None);
  EXPECT_EQ(DosClose(File.Handle), DosError::None);
  EXPECT_EQ(Dir.ReadFile("c/AREA/MESSAGE.CTL"), First);

  // The lower-case path must reach the same file: its size is the 128 bytes left by the cut, and
  // the listing shows no second file.
  ASSERT_TRUE(Succeeded(OpenRecordFile(File, View("C:\\area\\message.ctl"))));
  EXPECT_EQ(File.Size, 128U);
  EXPECT_EQ(DosClose(File.Handle), DosError::None);
  EXPECT_EQ(Dir.List("c/AREA"), (std::vector<std::string>{"GTMSGS", "MESSAGE.CTL"}));
}

TEST_F(RecordFilesTest, RecordFileInAMissingFolderFails) {
  RecordFile File;
  const FileError Error = OpenRecordFile(File, View("C:\\NOAREA\\MESSAGE.CTL"));
  EXPECT_EQ(Error.Code, DosError::PathNotFound);
  EXPECT_EQ(StringOf(Error.Path), "C:\\NOAREA\\MESSAGE.CTL");
  // With nothing open after the failure, there is no handle to close.
  EXPECT_FALSE(File.Open);
}

TEST_F(RecordFilesTest, FullDiskWriteIsDiskFull) {
  RecordFile File;
  ASSERT_TRUE(Succeeded(OpenRecordFile(File, View("C:\\AREA\\MESSAGE.CTL"))));
  // Room for 127 bytes is one short of the record, so the write can only be done in part.
  host::InjectDiskFull("MESSAGE.CTL", 127);
  const std::string Record(128, 'r');
  EXPECT_EQ(WriteAtOffset(File.Handle, 0, Record.data(), 128), DosError::DiskFull);
  DosClose(File.Handle);
}

TEST_F(RecordFilesTest, AppendStartsAtTheTailAndKeepsWhatTheTextGoesOver) {
  struct Case {
    const char* Name;
    std::optional<std::string> Before;  // no file when empty
    std::string After;                  // after "NEW" has been appended and the file closed
  };
  // Longer than the 128-byte window, so a 1Ah in front of it lies outside the search and stays in
  // the file as text.
  const std::string Body(300, 'm');
  // In the case with 1Ah first in the window, the file has 300 + 1 + 127 = 428 bytes, so the
  // window starts at 300, exactly on the 1Ah. In the last case it has 303 bytes and the window
  // starts at 175: the 1Ah at 0 is passed over and the one at 301 counts.
  const std::vector<Case> Cases = {
      {"missing file", std::nullopt, "NEW"},
      {"empty file", "", "NEW"},
      {"no 1Ah", "abc\r\n", "abc\r\nNEW"},
      {"1Ah as the last byte", "abc\r\n\x1A", "abc\r\nNEW"},
      {"first of several 1Ah", "abc\x1A\x1A\x1A\x1A\x1A", "abcNEW"},
      {"stale bytes behind the 1Ah are cut", "abc\x1AXYZWV", "abcNEW"},
      {"1Ah as the first byte",
       "\x1A"
       "abc",
       "NEW"},
      {"1Ah before the last 128 bytes", "a\x1A" + Body, "a\x1A" + Body + "NEW"},
      {"1Ah at the first of the last 128 bytes", Body + "\x1A" + std::string(127, 'z'),
       Body + "NEW"},
      {"1Ah only before and in the window", "\x1A" + Body + "\x1A!", "\x1A" + Body + "NEW"},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    if (Each.Before) {
      Dir.WriteFile("c/AREA/GTMSGS/00002.MES", *Each.Before);
    }
    AppendFile File;
    ASSERT_TRUE(Succeeded(OpenAppendFile(File, View("C:\\AREA\\GTMSGS\\00002.MES"))));
    EXPECT_EQ(File.Existed, Each.Before.has_value());
    EXPECT_EQ(File.Open, Each.Before.has_value()) << "a missing file is not made yet";
    // Opening alone must not create a missing file; that is left to CreateAppendFile.
    EXPECT_FALSE(Dir.Exists("c/AREA/GTMSGS/00002.MES") && !Each.Before);
    const std::string Before = Each.Before.value_or("");
    EXPECT_EQ(File.OriginalSize, Before.size());
    // "NEW" is 3 bytes, so the text before it gives the start: "abcNEW" has 6, hence offset 3.
    EXPECT_EQ(File.StartOffset, Each.After.size() - 3);
    // The saved tail is everything from the start offset on. For "abc", 1Ah, "XYZWV" that is the 6
    // bytes from offset 3.
    EXPECT_EQ(std::string(File.SavedTail, File.SavedTailLength), Before.substr(File.StartOffset));
    // Called for files that already exist too, where it must succeed without disturbing them.
    ASSERT_EQ(CreateAppendFile(File), DosError::None);
    ASSERT_EQ(WriteAppendText(File, "NEW", 3), DosError::None);
    EXPECT_EQ(CloseAppendFile(File), DosError::None);
    EXPECT_EQ(Dir.ReadFile("c/AREA/GTMSGS/00002.MES"), Each.After);
    // Removes the file so that a case without earlier content really starts with none.
    DosDelete(View("C:\\AREA\\GTMSGS\\00002.MES"));
  }
}

TEST_F(RecordFilesTest, AFileMadeByAnotherProgramMeanwhileIsNotTakenOver) {
  AppendFile File;
  ASSERT_TRUE(Succeeded(OpenAppendFile(File, View("C:\\AREA\\GTMSGS\\00005.MES"))));
  Dir.WriteFile("c/AREA/GTMSGS/00005.MES", "theirs");
  // The file was missing at open but exists now, so creation must refuse instead of emptying it.
  EXPECT_EQ(CreateAppendFile(File), DosError::FileExists);
  EXPECT_EQ(Dir.ReadFile("c/AREA/GTMSGS/00005.MES"), "theirs");
}

TEST_F(RecordFilesTest, CloseWithoutWritingKeepsTheFile) {
  const std::string Before = "text\x1A\x1A";
  Dir.WriteFile("c/AREA/GTMSGS/00003.MES", Before);
  AppendFile File;
  ASSERT_TRUE(Succeeded(OpenAppendFile(File, View("C:\\AREA\\GTMSGS\\00003.MES"))));
  EXPECT_EQ(File.StartOffset, 4U);
  EXPECT_EQ(CloseAppendFile(File), DosError::None);
  // Although the start offset is 4, both 1Ah bytes behind it must still be there after the close.
  EXPECT_EQ(Dir.ReadFile("c/AREA/GTMSGS/00003.MES"), Before);
}

TEST_F(RecordFilesTest, AppendFileTooLargeToMeasureIsLeftAsItWas) {
  // Beyond the 4 GB that a DOS file position holds; sparse, so it takes no room.
  const std::string Path = Dir.WriteFile("c/AREA/GTMSGS/00004.MES", "SOM0");
  // The low 32 bits of this size are just 16, so a size cut to 32 bits would pass for a tiny file.
  // The shift is done in off_t because shifting a plain int by 32 is undefined.
  const off_t Size = (off_t{1} << 32) + 16;
  ASSERT_EQ(truncate(Path.c_str(), Size), 0);
  AppendFile File;
  const FileError Error = OpenAppendFile(File, View("C:\\AREA\\GTMSGS\\00004.MES"));
  EXPECT_FALSE(Succeeded(Error));
  EXPECT_FALSE(File.Open);
  struct stat Status {};
  // Asks the host directly, since the size does not fit a DOS position.
  ASSERT_EQ(stat(Path.c_str(), &Status), 0);
  EXPECT_EQ(Status.st_size, Size) << "the file was cut";
}

TEST_F(RecordFilesTest, AppendInAMissingFolderCreatesNothing) {
  AppendFile File;
  // Unlike a missing file, a missing folder already fails at open.
  const FileError Error = OpenAppendFile(File, View("C:\\AREA\\NOMSGS\\00001.MES"));
  EXPECT_EQ(Error.Code, DosError::PathNotFound);
  EXPECT_EQ(StringOf(Error.Path), "C:\\AREA\\NOMSGS\\00001.MES");
  EXPECT_EQ(Dir.List("c/AREA"), std::vector<std::string>{"GTMSGS"});
}

}  // namespace
