// Text files: the line rules of the reader (CR, CR LF, LF, 1Ah, a last line without
// an end, overlong lines, refills in the middle of a line end) and CR LF lines written out.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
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
  // FindTextLine gives the line, and leaves the reader at the line after it, that reading line
  // by line and comparing the first seven characters gives.
  void ExpectFindAgrees(const std::string& Bytes, const char* Key) {
    const std::vector<std::string> Lines = LinesOf(Bytes);
    std::string WantFound = "(none)";
    std::string WantNext = "(end)";
    for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
      if (Lines[Index].substr(0, 7) == Key) {
        WantFound = Lines[Index];
        WantNext = Index + 1 < Lines.size() ? Lines[Index + 1] : "(end)";
        break;
      }
    }
    TextReader Reader;
    ASSERT_TRUE(Succeeded(OpenTextReader(Reader, View("C:\\text.txt"))));
    LineText Line;
    FileError Error;
    std::string Found = "(none)";
    std::string Next = "(end)";
    if (FindTextLine(Reader, View(Key), 7, Line, Error)) {
      Found = StringOf(Line);
      Next = ReadTextLine(Reader, Line, Error) ? StringOf(Line) : "(end)";
    }
    EXPECT_EQ(Error.Code, 0);
    CloseTextReader(Reader);
    EXPECT_EQ(Found, WantFound);
    EXPECT_EQ(Next, WantNext);
  }
  test_support::TempDir Dir;
  host::DosOptions Given = MakeOptions();
  test_support::DosSession Session{Given};
};

// Each row gives raw bytes and the lines they must yield. A\r\n\r\n\rB, for example, is A, two
// empty lines ended by CR LF and by CR alone, and then B without an end.
TEST_F(TextFilesTest, ReaderFollowsTheLineRules) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  const std::string Long(1500, 'y');
  // The rest of an overlong line is dropped and does not turn up as a line of its own.
  const std::string Cut(MaxLineLength, 'y');
  // One byte short of a bufferful, so the next character is the last one in the buffer. If that is
  // a CR, its LF arrives only with the refill and must still count as the same line end.
  const std::string BeforeRefill(TextReadBufferSize - 1,
                                 'a');  // the CR is the last byte of the first bufferful
  // The row with a NUL gives its length, 5 bytes in and 3 out, because a string built from a plain
  // literal would stop at the NUL.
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

// The file comes to 228890 bytes, more than a 16-bit count can hold, so a position kept in 16 bits
// would go wrong along the way.
TEST_F(TextFilesTest, ReaderStreamsALargeFile) {
  std::string Bytes;
  for (int Index = 0; Index < 20000; ++Index) {
    Bytes += "line " + std::to_string(Index) + "\r\n";
  }
  const std::vector<std::string> Lines = LinesOf(Bytes);
  // Stops the test when lines are missing, since the next check indexes into the list.
  ASSERT_EQ(Lines.size(), 20000U);
  EXPECT_EQ(Lines[12345], "line 12345");
  EXPECT_EQ(Lines.back(), "line 19999");
}

// FindTextLine against the reader itself: the line it finds, and the line after it, are
// those that reading line by line and comparing gives, wherever the lines fall in the buffer.
TEST_F(TextFilesTest, FindingALineAgreesWithReadingLineByLine) {
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Key;
  };
  const auto Filler = [](std::size_t Length) {
    std::string Lines;
    while (Lines.size() + 11 <= Length) {
      Lines += "001/001 x\r\n";
    }
    return Lines + std::string(Length - Lines.size(), 'f');
  };
  const std::size_t Buffer = TextReadBufferSize;
  const std::vector<Case> Cases = {
      {"in the middle", "001/002 a\r\n712/123 Joe\r\n712/123 Ann\r\n", "712/123"},
      {"first line", "712/123 Joe\r\nB\r\n", "712/123"},
      {"last line without an end", "A\r\n712/123 Joe", "712/123"},
      {"none", "A\r\nB\r\n", "712/123"},
      {"only after the 1Ah",
       "A\r\n\x1A"
       "712/123 Joe\r\n",
       "712/123"},
      {"after a line ended by LF alone", "A\n712/123 Joe\r\n", "712/123"},
      {"LF and CR LF lines mixed", "B\r\nA\n712/123 Joe\nZ\r\n", "712/123"},
      {"a key line ended by LF alone", "B\r\n712/123 Joe\nZ\r\n", "712/123"},
      {"a short key equals whole lines only", "1/5 x\r\n1/5\r\nB\r\n", "1/5"},
      {"a line shorter than the key", "712/12\r\n712/123\r\n", "712/123"},
      {"overlong match is cut", "712/123" + std::string(1500, 'y') + "\r\nZ\r\n", "712/123"},
      {"match across a refill", Filler(Buffer - 3) + "\r\n712/123 Joe\r\nZ\r\n", "712/123"},
      {"match starts a bufferful", Filler(Buffer - 2) + "\r\n712/123 Joe\r\nZ\r\n", "712/123"},
      {"CR last in the buffer, LF first in the next",
       Filler(Buffer - 1) + "\r\n712/123 Joe\r\nZ\r\n", "712/123"},
      {"match after many bufferfuls", Filler(3 * Buffer + 5) + "\r\n712/123 Joe\r\nZ", "712/123"},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    ExpectFindAgrees(Each.Bytes, Each.Key);
  }
}

// The same on text made at random of line ends, end-of-text bytes and pieces of the key,
// short files and files whose interesting part falls where one bufferful ends; keys of two
// characters, a full address, and shorter than the width (matching whole lines only).
TEST_F(TextFilesTest, FindingALineAgreesWithReadingLineByLineOnRandomText) {
  const char* const Pieces[] = {"\r",      "\n",     "\r\n", "7", "71",
                                "712/123", "712/12", "x",    " ", "\x1A"};
  const int Weights[] = {6, 6, 10, 6, 6, 8, 4, 10, 6, 1};
  const char* const Keys[] = {"712/123", "71", "712/12", "7x"};
  std::mt19937 Random(21);
  std::discrete_distribution<int> Piece(std::begin(Weights), std::end(Weights));
  const std::string Filler = [] {
    std::string Lines;
    while (Lines.size() < TextReadBufferSize) {
      Lines += "001/001 x\r\n";
    }
    return Lines;
  }();
  for (int Round = 0; Round < 200; ++Round) {
    std::string Bytes;
    if (Round % 4 == 0) {
      // From 40 bytes before the end of the first bufferful.
      Bytes = Filler.substr(0, TextReadBufferSize - 1 - static_cast<std::size_t>(Round % 40));
      Bytes += "\r\n";
    }
    const std::size_t Length = Bytes.size() + 20 + static_cast<std::size_t>(Random() % 200);
    while (Bytes.size() < Length) {
      Bytes += Pieces[Piece(Random)];
    }
    const char* Key = Keys[Round % 4];
    SCOPED_TRACE("round " + std::to_string(Round) + ", key " + Key);
    ExpectFindAgrees(Bytes, Key);
    if (HasFailure()) {
      break;
    }
  }
}

// The folder GT is missing, so the code is PathNotFound and not FileNotFound. Reading from and
// closing a reader that never opened must also do no harm.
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
  // The old content is longer than the first lines written, so a writer that did not empty the
  // file would show.
  Dir.WriteFile("c/out.txt", "old content that must go");
  TextWriter Writer;
  ASSERT_TRUE(Succeeded(CreateTextWriter(Writer, View("C:\\OUT.TXT"))));
  const std::string Long(2000, 'L');
  EXPECT_TRUE(Succeeded(WriteTextLine(Writer, View("A"))));
  EXPECT_TRUE(Succeeded(WriteTextLine(Writer, View(""))));
  // WriteTextBytes adds no line end, so the long line that follows continues on the same line. The
  // writer does not cut at the reader's line limit either.
  EXPECT_TRUE(Succeeded(WriteTextBytes(Writer, View("raw"))));
  EXPECT_TRUE(Succeeded(WriteTextLine(Writer, BytesOf(Long))));
  EXPECT_TRUE(Succeeded(CloseTextWriter(Writer)));
  EXPECT_EQ(Dir.ReadFile("c/out.txt"), "A\r\n\r\nraw" + Long + "\r\n");
  // The existing file keeps its name in small letters, and no OUT.TXT appears beside it.
  EXPECT_EQ(Dir.List("c"), std::vector<std::string>{"out.txt"});
}

TEST_F(TextFilesTest, FullDiskIsReportedAsDiskFull) {
  TextWriter Writer;
  ASSERT_TRUE(Succeeded(CreateTextWriter(Writer, View("C:\\REPORT.TXT"))));
  host::InjectDiskFull("REPORT.TXT", 100);
  FileError Error;
  // Each line takes 12 bytes, so the limit of 100 is passed in the ninth line. The loop may run on
  // past that, because a writer that collects its output meets the full disk only when it writes
  // it out.
  for (int Line = 0; Line < 100 && Succeeded(Error); ++Line) {
    Error = WriteTextLine(Writer, View("0123456789"));
  }
  // If no line failed, the close has to report the error. If one did, the close only ends the
  // writer and its result is dropped, so that the first error is the one checked.
  if (Succeeded(Error)) {
    Error = CloseTextWriter(Writer);
  } else {
    CloseTextWriter(Writer);
  }
  EXPECT_EQ(Error.Code, DosError::DiskFull);
  EXPECT_EQ(StringOf(Error.Path), "C:\\REPORT.TXT");
  // The bytes that fitted stay in the file: eight whole lines and four bytes of the ninth.
  EXPECT_EQ(Dir.ReadFile("c/REPORT.TXT").size(), 100U);
}

}  // namespace
