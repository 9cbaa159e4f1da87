// Fuzzes ReadBbsSettings and LookUpRecipient over arbitrary contents of the four BBS
// files: no crash, no stop while every file is there, and values that keep their rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsconfig/settings.h"
#include "fuzz_support.h"
#include "platform/host/pc/machine.h"

namespace {

// Copies by Length, so NUL bytes that came from the fuzzed files stay in the string the checks
// search.
template <uint32_t Capacity>
std::string Bytes(const Text<Capacity>& Value) {
  return std::string(Value.Bytes, Value.Length);
}

bool Trimmed(const std::string& Value) {
  return Value.empty() || (Value.front() != ' ' && Value.back() != ' ');
}

void Check(bool Holds, const char* What) {
  if (!Holds) {
    fuzz_support::Fail(What);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider Input(Data, Size);
  // Now and then a SYSOP.BBS long enough to carry the board name.
  const bool LongSysopFile = Input.ConsumeBool();
  const std::string Config = Input.ConsumeRandomLengthString(4096);
  const std::string Schedule = Input.ConsumeRandomLengthString(4096);
  // Each bare CR ends a line, so this prefix alone gives 836 lines, past the 418 at which
  // ReadBbsSettings takes the board name from SYSOP.BBS; a 1Ah in the random part comes too late
  // to undo that.
  std::string Sysop = LongSysopFile ? std::string(418 * 2, '\r') : std::string();
  Sysop += Input.ConsumeRandomLengthString(4096);
  const std::string NodeList = Input.ConsumeBytesAsString(Input.remaining_bytes());

  fuzz_support::WriteDriveFile("GT.CNF", Config);
  fuzz_support::WriteDriveFile("SCHEDULE.BBS", Schedule);
  fuzz_support::WriteDriveFile("SYSOP.BBS", Sysop);
  fuzz_support::WriteDriveFile("NODELIST.BBS", NodeList);

  static BbsSettings Settings;
  Settings = BbsSettings{};
  // No trailing backslash, because the names appended to it bring their own: "C:" and "\gt.cnf"
  // give "C:\gt.cnf".
  Assign(Settings.HomeDir, View("C:"));
  try {
    ReadBbsSettings(Settings);
    LookUpRecipient(Settings);
  } catch (const host::Stopped& Stop) {
    fuzz_support::Fail("stopped: " + Stop.Report);
  }

  const std::string Address = Bytes(Settings.NodeAddress);
  Check(Address.find('/') != std::string::npos, "node address without its /");
  // The limits follow from inclusive columns: 26 to 40 holds 15 characters, 62 to 80 holds 19.
  Check(Settings.Location.Length <= 15, "location longer than its field");
  Check(Settings.SysopName.Length <= 19, "sysop name longer than its field");
  Check(Settings.RecipientName.Length <= 19, "recipient longer than its field");
  Check(Trimmed(Bytes(Settings.SysopName)), "sysop name not trimmed");
  Check(Trimmed(Bytes(Settings.RecipientName)), "recipient not trimmed");
  const std::string Board = Bytes(Settings.BoardName);
  if (LongSysopFile) {
    // Quotes are stripped before the last trim, so even a quoted " X " has to come out as X alone.
    Check(Board.find('"') == std::string::npos, "quote left in the board name");
    Check(Trimmed(Board), "board name not trimmed");
    // Underscores turn into blanks after the trim, so _X_ ends with a blank on both sides;
    // Location therefore gets no trim check.
    Check(Bytes(Settings.Location).find('_') == std::string::npos, "underscore left");
  } else {
    // Columns 42 to 62 hold 21 characters; + and * are removed after trimming, so a blank may
    // remain at an end.
    Check(Board.size() <= 21, "board name longer than its field");
    Check(Board.find_first_of("+*") == std::string::npos, "+ or * left in the board name");
  }
  return 0;
}
