// Text files: the line rules of the reader (CR, CR LF, LF, 1Ah, a last line without
// an end, overlong lines, refills in the middle of a line end) and CR LF lines written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fileforms/files.h"
#include "platform/host/dosapi/services.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::BytesOf;
using test_support::MakeDrive;
using test_support::StringOf;

class TextFilesTest : public ::testing::Test {
 protected:
  host::DosOptions MakeOptions() {
    host::DosOptions Options;
    Options.Drives = {MakeDrive('C', Dir.MakeFolder("c"))};
    return Options;
  }
  // Every line of a file of the given bytes, as the reader gives them.
  std::vector<std::string> LinesOf(const std::string& Bytes) {
    Dir.WriteFile("c/TEXT.TXT", Bytes);
    TextReader Reader;
    EXPECT_TRUE(Succeeded(OpenTextReader(Reader, View("C:\\text.txt"))));
    std::vector<std::string> Lines;
    LineText Line;
    FileError Error;
    while (ReadTextLine(Reader, Line, Error)) {
      Lines.push_back(StringOf(Line));
    }
    EXPECT_EQ(Error.Code, 0);
    EXPECT_FALSE(ReadTextLine(Reader, Line, Error));  // the end stays the end
    CloseTextReader(Reader);
    return Lines;
  }
  test_support::TempDir Dir;
  host::DosOptions Given = MakeOptions();
  test_support::DosSession Session{Given};
};

TEST_F(TextFilesTest, ReaderFollowsTheLineRules) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  const std::string Long(1500, 'y');
  const std::string Cut(MaxLineLength, 'y');
  const std::string BeforeRefill(TextReadBufferSize - 1,
                                 'a');  // the CR is the last byte of the first bufferful
  const std::vector<Case> Cases = {
      {"empty file", "", {}},
      {"CR LF lines", "A\r\nB\r\n", {"A", "B"}},
      {"CR alone ends a line", "A\rB\r", {"A", "B"}},
      {"LF alone ends a line", "A\nB\r\n", {"A", "B"}},
      {"LF lines", "A\nB\n", {"A", "B"}},
      {"LF then CR is two line ends", "A\n\rB", {"A", "", "B"}},
      {"LF at the very end", "A\n", {"A"}},
      {"empty lines count", "A\r\n\r\n\rB", {"A", "", "", "B"}},
      {"last line without an end", "A\r\nB", {"A", "B"}},
      {"1Ah after the last line end", "A\r\n\x1A", {"A"}},
      {"1Ah ends the text", "A\x1A\r\nB\r\n", {"A"}},
      {"1Ah alone", "\x1A", {}},
      {"CR then CR LF", "A\r\r\n", {"A", ""}},
      {"LF after a line end", "A\r\n\n", {"A", ""}},
      {"NUL bytes are kept", std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
      {"overlong line is cut", Long + "\r\nZ\r\n", {Cut, "Z"}},
      {"LF right after a refill",
       BeforeRefill + "b\nB",
       {BeforeRefill.substr(0, MaxLineLength), "B"}},
      {"CR LF split by a refill",
       BeforeRefill + "\r\nB",
       {BeforeRefill.substr(0, MaxLineLength), "B"}},
      {"CR at the very end", "A\r", {"A"}},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    EXPECT_EQ(LinesOf(Each.Bytes), Each.Lines);
  }
}

TEST_F(TextFilesTest, ReaderStreamsALargeFile) {
  std::string Bytes;
  for (int Index = 0; Index < 20000; ++Index) {
    Bytes += "line " + std::to_string(Index) + "\r\n";
  }
  const std::vector<std::string> Lines = LinesOf(Bytes);
  ASSERT_EQ(Lines.size(), 20000U);
  EXPECT_EQ(Lines[12345], "line 12345");
  EXPECT_EQ(Lines.back(), "line 19999");
}

TEST_F(TextFilesTest, MissingFileNamesThePathAsFormed) {
  TextReader Reader;
  const FileError Error = OpenTextReader(Reader, View("C:\\GT\\gt.cnf"));
  EXPECT_EQ(Error.Code, DosError::PathNotFound);
  EXPECT_EQ(StringOf(Error.Path), "C:\\GT\\gt.cnf");
  LineText Line;
  FileError Read;
  EXPECT_FALSE(ReadTextLine(Reader, Line, Read));
  CloseTextReader(Reader);
}

TEST_F(TextFilesTest, WriterPutsCrLfAfterEachLineAndNoEndByte) {
  Dir.WriteFile("c/out.txt", "old content that must go");
  TextWriter Writer;
  ASSERT_TRUE(Succeeded(CreateTextWriter(Writer, View("C:\\OUT.TXT"))));
  const std::string Long(2000, 'L');
  EXPECT_TRUE(Succeeded(WriteTextLine(Writer, View("A"))));
  EXPECT_TRUE(Succeeded(WriteTextLine(Writer, View(""))));
  EXPECT_TRUE(Succeeded(WriteTextBytes(Writer, View("raw"))));
  EXPECT_TRUE(Succeeded(WriteTextLine(Writer, BytesOf(Long))));
  EXPECT_TRUE(Succeeded(CloseTextWriter(Writer)));
  EXPECT_EQ(Dir.ReadFile("c/out.txt"), "A\r\n\r\nraw" + Long + "\r\n");
  EXPECT_EQ(Dir.List("c"), std::vector<std::string>{"out.txt"});
}

TEST_F(TextFilesTest, FullDiskIsReportedAsDiskFull) {
  TextWriter Writer;
  ASSERT_TRUE(Succeeded(CreateTextWriter(Writer, View("C:\\REPORT.TXT"))));
  host::InjectDiskFull("REPORT.TXT", 100);
  FileError Error;
  for (int Line = 0; Line < 100 && Succeeded(Error); ++Line) {
    Error = WriteTextLine(Writer, View("0123456789"));
  }
  if (Succeeded(Error)) {
    Error = CloseTextWriter(Writer);
  } else {
    CloseTextWriter(Writer);
  }
  EXPECT_EQ(Error.Code, DosError::DiskFull);
  EXPECT_EQ(StringOf(Error.Path), "C:\\REPORT.TXT");
  EXPECT_EQ(Dir.ReadFile("c/REPORT.TXT").size(), 100U);
}

TEST_F(TextFilesTest, AttachedWriterLeavesTheHandleToItsOwner) {
  FileHandle Handle = 0;
  ASSERT_EQ(DosCreate(View("C:\\SHARED.TXT"), Handle), 0);
  uint16_t Done = 0;
  ASSERT_EQ(DosWrite(Handle, "head|", 5, Done), 0);
  TextWriter Writer;
  AttachTextWriter(Writer, Handle, View("C:\\SHARED.TXT"));
  EXPECT_TRUE(Succeeded(WriteTextLine(Writer, View("line"))));
  EXPECT_TRUE(Succeeded(CloseTextWriter(Writer)));
  EXPECT_EQ(DosWrite(Handle, "tail", 4, Done), 0);  // still open
  EXPECT_EQ(DosClose(Handle), 0);
  EXPECT_EQ(Dir.ReadFile("c/SHARED.TXT"), "head|line\r\ntail");
}

}  // namespace
