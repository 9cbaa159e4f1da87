// A message area on a simulated PC for the posting tests: drive C: is a temporary folder
// holding AREA and AREA\GTMSGS, and kalmex.rpt (one line) in its current folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message.h"
#include "platform/host/testing/simulated_pc.h"
#include "support/temp_dir.h"

namespace msgbase_test {

inline constexpr const char* AreaDir = "C:\\AREA";
inline constexpr const char* ControlFile = "AREA/MESSAGE.CTL";
inline constexpr const char* JournalFile = "AREA/MESSAGE.JNL";
inline constexpr const char* ReportFile = "kalmex.rpt";
inline constexpr const char* DefaultReport = "Drive C:\r\n";
inline constexpr std::string_view Version = "1.05\xE1";

/// A table case prints as its name in failure messages.
template <typename Case>
requires requires(const Case& Value) {
  Value.Name;
}
void PrintTo(const Case& Value, std::ostream* Out) {
  *Out << Value.Name;
}

/// The host-relative name of a message text file in the area.
std::string MessageFile(std::string_view Name);
/// A 128-byte control record holding Number (little-endian at byte 1) and Fill elsewhere.
std::string ControlRecord(int Number, char Fill = '\0');
/// Records holding the numbers First to Last, one each.
std::string ControlRecords(int First, int Last);
/// The 16-bit little-endian bytes of a value.
std::string Word(int Value);
/// Text followed by NULs to Width bytes.
std::string Field(std::string_view Text, std::size_t Width);
/// The header the run posts its report with (date 12-21-94, a Wednesday).
MessageHeader ReportHeader();
/// The footer line (without its line end) of a message written in Year.
std::string Footer(int Year);
/// The bytes one posting appends: start line with Digit, the report lines, blank, footer.
std::string MessageBytes(char Digit, const std::vector<std::string>& Lines, int Year);
/// The text the error report gives for a DOS error code.
std::string ErrorText(uint16_t Code);
/// Posts the header into the area as the run does, with the report file as its body.
void PostAsTheRunDoes(const MessageHeader& Header, MessagePosting& Posting);
/// A date and time for the simulated PC's clock.
host::LocalDateTime At(int Year, int Month, int Day, int Weekday, int Hour, int Minute);
/// The simulated PC of the posting tests on a fixture folder: drive C: and the current folder.
host::SimulatedPcOptions PostingPc(const test_support::TempDir& Folder);

/// Every file under AREA, by its path inside the fixture folder ("<folder>" for a folder).
std::map<std::string, std::string> AreaFiles(const test_support::TempDir& Folder);
/// Makes AREA hold exactly the files given, as AreaFiles gave them.
void RestoreArea(const test_support::TempDir& Folder,
                 const std::map<std::string, std::string>& Files);

/// The area folder and a simulated PC started on demand (for a chosen clock).
class PostingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Starts the simulated PC with its clock at When (once; later calls do nothing).
  void StartPc(const host::LocalDateTime& When = At(1994, 12, 21, 3, 14, 30));
  /// Posts the header into the area, as the run does (starting the PC when not yet started);
  /// a stop is a test failure.
  MessagePosting Post(const MessageHeader& Header = ReportHeader());
  /// Posts as Post does, where the posting must stop; gives the stop's error report.
  std::string PostAndStop(const MessageHeader& Header = ReportHeader());
  /// The bytes of the control record at a 0-based record index.
  std::string RecordAt(uint32_t Index) const;

  test_support::TempDir Folder;
  std::unique_ptr<host::SimulatedPc> Pc;
};

}  // namespace msgbase_test
