// Fuzzes the posting over arbitrary message bases, journals left in the area (random bytes,
// or whole journals whose fields, record and text come from the input or from the base) and
// reports, with a random run of failing file changes in one posting: afterwards a normal
// posting must leave the base exactly as normal postings from the start would have, and a
// normal posting from the start keeps every byte of the base before where it writes, or
// before the old ends of a journal it put back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "msgbase/message.h"
#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/testing/faults.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const char* const AreaDir = "C:\\AREA";

// Every file under AREA by its name, with its bytes, but a journal set aside: one that a
// failed posting could not remove is set aside by the next run.
Files Area() {
  Files Found;
  for (const auto& Entry :
       fs::recursive_directory_iterator(fuzz_support::DriveFolder() + "/AREA")) {
    if (Entry.is_regular_file()) {
      std::string Bytes(static_cast<std::size_t>(Entry.file_size()), '\0');
      std::FILE* File = std::fopen(Entry.path().c_str(), "rb");
      if (File == nullptr || std::fread(Bytes.data(), 1, Bytes.size(), File) != Bytes.size()) {
        fuzz_support::Fail("cannot read " + Entry.path().string());
      }
      std::fclose(File);
      const std::string Name = fs::relative(Entry.path(), fuzz_support::DriveFolder()).string();
      if (Name != "AREA/MESSAGE.JN~") {
        Found[Name] = Bytes;
      }
    }
  }
  return Found;
}

void MakeArea(const Files& Given) {
  fs::remove_all(fuzz_support::DriveFolder() + "/AREA");
  fs::create_directories(fuzz_support::DriveFolder() + "/AREA/GTMSGS");
  for (const auto& [Name, Bytes] : Given) {
    fuzz_support::WriteDriveFile(Name, Bytes);
  }
}

// One posting; true when it posted. Undone tells whether it put back a journal's posting.
bool Post(bool* Undone = nullptr) {
  MessageHeader Header;
  Assign(Header.FromName, View("KALMEX v1.05"));
  Header.Flag = 1;
  MessagePosting Posting;
  // The run holds its report open while it posts.
  FileHandle Report = 0;
  if (DosOpen(View("kalmex.rpt"), OpenAccess::Read, Report) != DosError::None) {
    return false;
  }
  bool Posted = true;
  try {
    PostMessage(View(AreaDir), Header, View("1.05"), Report, Posting);
  } catch (const host::Stopped&) {
    Posted = false;
  }
  DosClose(Report);
  for (const host::ErrorLine& Line : host::TakeErrorLines()) {
    if (Undone != nullptr && Line.Report.starts_with("kalmex: Unfinished posting undone")) {
      *Undone = true;
    }
  }
  return Posted;
}

std::string Little(std::uint32_t Value, int Width) {
  std::string Bytes;
  for (int Index = 0; Index < Width; ++Index) {
    Bytes += static_cast<char>(Value >> (8 * Index));
  }
  return Bytes;
}

std::uint32_t Fnv(const std::string& Bytes, bool UpperCase = false) {
  std::uint32_t Sum = 2166136261U;
  for (const char Byte : Bytes) {
    Sum = (Sum ^ static_cast<std::uint8_t>(UpperCase ? std::toupper(Byte) : Byte)) * 16777619U;
  }
  return Sum;
}

// Bytes of the file from Offset, Count of them where it has them.
std::string Part(const std::string& File, std::size_t Offset, std::size_t Count) {
  return Offset < File.size() ? File.substr(Offset, Count) : std::string();
}

// Where the next posting's text begins in a text file: at the first 1Ah of its last 128
// bytes, or at its end.
std::size_t AppendStart(const std::string& Text) {
  const std::size_t From = Text.size() > 128 ? Text.size() - 128 : 0;
  const std::size_t Mark = Text.find('\x1A', From);
  return Mark == std::string::npos ? Text.size() : Mark;
}

// The old ends a whole journal names: MESSAGE.CTL's record offset and the text's start.
struct OldEnds {
  std::size_t Control = 0;
  std::size_t Text = 0;
};

// A journal of the second version with a checksum that holds: its fields, record and text
// from the input, or taken from the base as a posting would have left them; the base may
// then get part of that posting behind its old ends, as a crash leaves it.
std::string WholeJournal(FuzzedDataProvider& Input, Files& Start, const std::string& TextFile,
                         OldEnds& Ends) {
  std::string& Control = Start["AREA/MESSAGE.CTL"];
  const bool TextThere = Start.count(TextFile) == 1;
  const std::string Text = TextThere ? Start[TextFile] : std::string();
  auto ControlSize = static_cast<std::uint32_t>(Control.size());
  auto TextSize = static_cast<std::uint32_t>(Text.size());
  if (Input.ConsumeBool()) {
    ControlSize = Input.ConsumeIntegralInRange<std::uint32_t>(0, 2048);
    TextSize = Input.ConsumeIntegralInRange<std::uint32_t>(0, 2048);
  }
  const std::uint32_t ControlTail = ControlSize % 128;
  const std::uint32_t TextTail =
      std::min<std::uint32_t>(Input.ConsumeIntegralInRange<std::uint32_t>(0, 128), TextSize);
  Ends = {ControlSize - ControlTail, TextSize - TextTail};
  const std::size_t Records = Control.size() / 128;
  int Number = Records == 0
                   ? 1
                   : static_cast<std::uint8_t>(Control[(Records - 1) * 128 + 1]) +
                         static_cast<std::uint8_t>(Control[(Records - 1) * 128 + 2]) * 256 + 1;
  if (Input.ConsumeBool()) {
    Number = Input.ConsumeIntegralInRange<int>(0, 0xFFFF);
  }
  std::string Record =
      Input.ConsumeBool() ? Part(Control, Ends.Control, 128) : Input.ConsumeBytesAsString(128);
  Record.resize(128, '\0');
  Record.replace(1, 2, Little(static_cast<std::uint32_t>(Number), 2));
  std::string Message =
      Input.ConsumeBool() ? Part(Text, Ends.Text, 4096) : Input.ConsumeRandomLengthString(512);
  if (Message.empty()) {
    Message = "\x18SOM1\r\n";
  }
  const std::string Area = Input.ConsumeBool() ? "C:\\AREA\\MESSAGE.CTL" : "C:\\OTHER\\MESSAGE.CTL";
  const bool Existed = Input.ConsumeBool();
  std::string Bytes =
      std::string("KXJ\x02", 4) + Little(ControlSize, 4) + Little(TextSize, 4) +
      Little(static_cast<std::uint32_t>(Number), 2) + static_cast<char>(Existed) +
      static_cast<char>(ControlTail) + static_cast<char>(TextTail) + Little(Fnv(Area, true), 4) +
      Little(static_cast<std::uint32_t>(Message.size()), 2) + Little(Fnv(Message), 4) + Record +
      Part(Control, Ends.Control, ControlTail) + Part(Text, Ends.Text, TextTail) + Message;
  // As a crash leaves it: part of the posting written behind the old ends.
  if (Input.ConsumeBool() && ControlSize == Control.size() && TextSize == Text.size()) {
    Control.resize(Ends.Control);
    Control += Record.substr(0, Input.ConsumeIntegralInRange<std::size_t>(0, 128));
    std::string& Written = Start[TextFile];
    Written.resize(Ends.Text);
    Written += Message.substr(0, Input.ConsumeIntegralInRange<std::size_t>(0, Message.size()));
  }
  return Bytes + Little(Fnv(Bytes), 4);
}

// The text file the next posting appends to: from the number in the last whole record.
std::string NextTextFile(const std::string& Control) {
  const std::size_t Records = Control.size() / 128;
  int Number = 1;
  if (Records > 0) {
    const auto Low = static_cast<std::uint8_t>(Control[(Records - 1) * 128 + 1]);
    const auto High = static_cast<std::uint8_t>(Control[(Records - 1) * 128 + 2]);
    Number = static_cast<std::int16_t>(Low | (High << 8)) + 1;
  }
  char Name[32];
  std::snprintf(Name, sizeof Name, "AREA/GTMSGS/%05d.MES", (Number + 9) / 10);
  return Name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider Input(Data, Size);
  host::FileStepFault Fault;
  Fault.What = host::FileStepFault::Effect::Fail;
  Fault.Step = Input.ConsumeIntegralInRange<std::uint32_t>(1, 24);
  Fault.Count = Input.ConsumeIntegralInRange<std::uint32_t>(1, 24);
  const int JournalKind = Input.ConsumeIntegralInRange<int>(0, 2);  // none, bytes, whole
  const bool WithText = Input.ConsumeBool();
  Files Start;
  Start["AREA/MESSAGE.CTL"] = Input.ConsumeRandomLengthString(1024);
  const std::string TextFile = NextTextFile(Start["AREA/MESSAGE.CTL"]);
  if (WithText) {
    Start[TextFile] = Input.ConsumeRandomLengthString(1024);
  }
  OldEnds Ends{Start["AREA/MESSAGE.CTL"].size(), WithText ? AppendStart(Start[TextFile]) : 0};
  if (JournalKind == 1) {
    Start["AREA/MESSAGE.JNL"] = Input.ConsumeRandomLengthString(400);
  } else if (JournalKind == 2) {
    Start["AREA/MESSAGE.JNL"] = WholeJournal(Input, Start, TextFile, Ends);
  }
  fuzz_support::WriteDriveFile("kalmex.rpt", Input.ConsumeRemainingBytesAsString());

  // Normal postings from the start: one, and one behind it.
  MakeArea(Start);
  bool Undone = false;
  if (!Post(&Undone)) {
    return 0;
  }
  const Files OnePosted = Area();
  // What lay before where the posting wrote, or before the old ends of a posting it put
  // back, is as it was.
  const std::string& Control = Start["AREA/MESSAGE.CTL"];
  const std::size_t ControlKept =
      std::min(Control.size() / 128 * 128, Undone ? Ends.Control : Control.size());
  const std::string Text = Start.count(TextFile) == 1 ? Start[TextFile] : std::string();
  const std::size_t TextKept = std::min(AppendStart(Text), Undone ? Ends.Text : Text.size());
  const auto Kept = [&](const char* Name, const std::string& Old, std::size_t Length) {
    const auto Found = OnePosted.find(Name);
    const std::string Now = Found == OnePosted.end() ? std::string() : Found->second;
    if (Now.compare(0, Length, Old, 0, Length) != 0 || Now.size() < Length) {
      fuzz_support::Fail(std::string("a byte of ") + Name + " that no posting wrote changed");
    }
  };
  Kept("AREA/MESSAGE.CTL", Control, ControlKept);
  Kept(TextFile.c_str(), Text, TextKept);
  const std::optional<Files> TwoPosted = Post() ? std::optional<Files>(Area()) : std::nullopt;

  // A posting with the failing changes, then a normal one.
  MakeArea(Start);
  host::InjectFileStepFault(Fault);
  const bool FaultedPosted = Post();
  host::ClearInjectedFaults();
  if (FaultedPosted && Area() != OnePosted) {
    fuzz_support::Fail("a posting that went through is not the normal one");
  }
  const bool NextPosted = Post();
  const Files& Expected = FaultedPosted && TwoPosted ? *TwoPosted : OnePosted;
  if (NextPosted != (!FaultedPosted || TwoPosted.has_value()) || Area() != Expected) {
    fuzz_support::Fail("the base is not what normal postings make of it");
  }
  return 0;
}
