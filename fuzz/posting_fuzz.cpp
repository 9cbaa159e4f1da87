// Fuzzes the posting over arbitrary message bases, journals left in the area and reports,
// with a random run of failing file changes in one posting: afterwards a normal posting must
// leave the base exactly as normal postings from the start would have.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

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

// Every file under AREA by its name, with its bytes.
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
      Found[fs::relative(Entry.path(), fuzz_support::DriveFolder()).string()] = Bytes;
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

// One posting; true when it posted. The lines it kept for standard error are dropped.
bool Post() {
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
  host::TakeErrorLines();
  return Posted;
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
  const bool WithJournal = Input.ConsumeBool();
  const bool WithText = Input.ConsumeBool();
  Files Start;
  Start["AREA/MESSAGE.CTL"] = Input.ConsumeRandomLengthString(1024);
  if (WithJournal) {
    Start["AREA/MESSAGE.JNL"] = Input.ConsumeRandomLengthString(400);
  }
  if (WithText) {
    Start[NextTextFile(Start["AREA/MESSAGE.CTL"])] = Input.ConsumeRandomLengthString(1024);
  }
  fuzz_support::WriteDriveFile("kalmex.rpt", Input.ConsumeRemainingBytesAsString());

  // Normal postings from the start: one, and one behind it.
  MakeArea(Start);
  if (!Post()) {
    return 0;
  }
  const Files OnePosted = Area();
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
