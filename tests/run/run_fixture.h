// A scratch copy of the sample board on a simulated PC, the whole program run on it, and
// what the run showed at each of its pauses, for the tests of the run.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/testing/simulated_pc.h"
#include "support/temp_dir.h"

namespace run_test {

/// The characters and attributes of the 80 x 25 screen at one moment.
struct ScreenShot {
  std::array<std::string, 25> Rows;  // 80 bytes each
  std::array<std::array<std::uint8_t, 80>, 25> Attributes{};

  /// Characters Column to Column + Length - 1 of a row (1-based).
  std::string TextAt(int Row, int Column, int Length) const;
  std::uint8_t AttrAt(int Row, int Column) const;
  bool operator==(const ScreenShot&) const = default;
};

ScreenShot TakeScreenShot(const host::SimulatedPc& Pc);

/// One pause of the run: its delay units and the screen when it began.
struct Pause {
  std::uint32_t Units = 0;
  ScreenShot Screen;
};

/// What one run did.
struct RunResult {
  std::optional<int> Status;              // RunProgram's result when it returned
  std::optional<std::string> StopReport;  // the report when a file error stopped it
  std::vector<Pause> Pauses;
  ScreenShot Final;
  bool CursorShown = false;  // the cursor after the run, 1-based
  int CursorRow = 0;
  int CursorColumn = 0;
  std::uint32_t Bells = 0;
  std::uint64_t UnitsWaited = 0;
  std::uint32_t ClockVectorBefore = 0;  // 0000:0070 before and after the run
  std::uint32_t ClockVectorAfter = 0;
  std::vector<std::string> Notices;     // the lines the run has for standard error
  std::vector<std::string> ErrorLines;  // the error and warning lines it kept, as main shows them
};

/// Called at the start of each pause, with the PC, its units and its number from 0.
using PauseAction = std::function<void(host::SimulatedPc& Pc, std::uint32_t Units, int Index)>;

/// The sample board copied into a temporary folder. The simulated PC starts on Wednesday,
/// 21 December 1994 at 14:30:00; its drive C: is the folder (65,535 clusters of 32,768
/// bytes, 1,000 free), its current folder too, and GTPATH is C:\GT.
class BoardTest : public ::testing::Test {
 public:
  BoardTest();

  /// Runs the program once on a fresh simulated PC made of Options; AfterStart runs once
  /// the PC and its DOS are up, right before the program.
  RunResult Run(const PauseAction& AtPause = {}, const std::function<void()>& AfterStart = {});

  /// Every file below the folder, by its relative path, with its bytes.
  std::map<std::string, std::string> Files() const;

  test_support::TempDir Folder;
  host::SimulatedPcOptions Options;
};

/// Copies the sample board of examples/board into the folder.
void CopySampleBoard(const test_support::TempDir& Folder);

/// Every file below a folder, by its relative path, with its bytes.
std::map<std::string, std::string> FilesBelow(const test_support::TempDir& Folder);

/// Command run through faketime with the clock frozen at 5 March 2024, 12:00:00 (the
/// monotonic clock stays real, so that pauses still pass); empty when faketime is missing.
/// The environment of such a run needs FrozenClockEnvironment.
std::vector<std::string> AtFrozenTime(const std::vector<std::string>& Command);
extern const std::vector<std::string> FrozenClockEnvironment;

/// The area of the sample board, relative to the folder.
inline constexpr const char* AreaDir = "GT/MSGS/SYSOP";

/// A 128-byte control record as the message base holds it.
struct ControlRecord {
  std::int16_t Number = 0;
  std::string FromName, ToName, Subject, Date, Time;
  std::uint8_t Weekday = 0;
  std::uint8_t Flag = 0;
};
std::string MakeControlRecord(const ControlRecord& Record);

/// True when Shown has the clock's 12-hour form with seconds: " 9:05:07pm" or "12:00:00am".
bool IsClockText(const std::string& Shown);

/// Lines joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& Lines);

}  // namespace run_test
