// Fuzzes the line reader over arbitrary file contents: the lines it gives must be exactly
// those of a plain model of the line rules, each cut to the longest line kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/fileforms/files.h"
#include "platform/host/pc/machine.h"

namespace {

/// The line rules, written plainly: a line runs to a CR or an LF, an LF right after a CR
/// is skipped, a 1Ah ends the text, a last line without an end still counts.
std::vector<std::string> ModelLines(std::string_view Bytes) {
  std::vector<std::string> Lines;
  std::string Line;
  bool Started = false;
  for (size_t Index = 0; Index < Bytes.size(); ++Index) {
    const char Byte = Bytes[Index];
    if (Byte == 0x1A) {
      break;
    }
    if (Byte == '\r' || Byte == '\n') {
      if (Byte == '\r' && Index + 1 < Bytes.size() && Bytes[Index + 1] == '\n') {
        ++Index;
      }
      Lines.push_back(Line.substr(0, MaxLineLength));
      Line.clear();
      Started = false;
      continue;
    }
    Line += Byte;
    Started = true;
  }
  if (Started) {
    Lines.push_back(Line.substr(0, MaxLineLength));
  }
  return Lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  fuzz_support::WriteDriveFile("INPUT.TXT", Bytes);

  TextReader Reader;
  if (!Succeeded(OpenTextReader(Reader, View("C:\\input.txt")))) {
    fuzz_support::Fail("cannot open the input");
  }
  const std::vector<std::string> Expected = ModelLines(Bytes);
  static LineText Line;
  FileError Error;
  size_t Count = 0;
  while (ReadTextLine(Reader, Line, Error)) {
    if (Count >= Expected.size()) {
      fuzz_support::Fail("more lines than the rules give");
    }
    if (std::string(Line.Bytes, Line.Length) != Expected[Count]) {
      fuzz_support::Fail("line " + std::to_string(Count) + " differs");
    }
    ++Count;
  }
  if (!Succeeded(Error)) {
    fuzz_support::Fail("read error " + std::to_string(Error.Code));
  }
  if (Count != Expected.size()) {
    fuzz_support::Fail("fewer lines than the rules give");
  }
  // Past the end it stays at the end.
  if (ReadTextLine(Reader, Line, Error)) {
    fuzz_support::Fail("a line after the end");
  }
  CloseTextReader(Reader);
  return 0;
}
