// The board fixture of the run's tests: the sample board copied, the simulated PC, the run.
#include "run_fixture.h"

#include <filesystem>

#include "platform/host/pc/machine.h"
#include "platform/pc.h"
#include "run/run.h"
#include "screen/clock.h"

namespace run_test {

namespace fs = std::filesystem;

// Rows and columns count from 1 and the arrays from 0, hence the two subtractions. A row outside 1
// to 25 throws, and a Length running past the row's end gives a shorter string.
std::string ScreenShot::TextAt(int Row, int Column, int Length) const {
  return Rows.at(Row - 1).substr(Column - 1, Length);
}

std::uint8_t ScreenShot::AttrAt(int Row, int Column) const {
  return Attributes.at(Row - 1).at(Column - 1);
}

ScreenShot TakeScreenShot(const host::SimulatedPc& Pc) {
  ScreenShot Shot;
  for (int Row = 1; Row <= 25; ++Row) {
    Shot.Rows[Row - 1] = Pc.RowText(Row);
    for (int Column = 1; Column <= 80; ++Column) {
      Shot.Attributes[Row - 1][Column - 1] = Pc.AttrAt(Row, Column);
    }
  }
  return Shot;
}

// Copies what is inside the board folder, not the folder itself, so GT lands directly below the
// temporary folder. With no overwrite option set, a file that already exists there makes the copy
// throw.
void CopySampleBoard(const test_support::TempDir& Folder) {
  fs::copy(fs::path(KALMEX_SOURCE_DIR) / "examples" / "board", Folder.Path(),
           fs::copy_options::recursive);
}

BoardTest::BoardTest() {
  CopySampleBoard(Folder);
  Options.Start = host::LocalDateTime{1994, 12, 21, 3, 14, 30, 0, 0};
  host::DriveMapping DriveC;
  DriveC.Letter = 'C';
  DriveC.HostPath = Folder.Path();
  // 512 bytes by 64 sectors makes clusters of 32,768 bytes; 1,000 free ones leave 32,768,000 bytes
  // spare.
  DriveC.Geometry = host::DiskGeometry{512, 64, 65535, 1000};
  Options.Drives = {DriveC};
  // No history and no warnings unless a test asks for them: its C: is nearly full.
  Options.Environment = {
      {"GTPATH", "C:\\GT"}, {"KALMEX_HISTORY", "off"}, {"KALMEX_WARN_DAYS", "0"}};
  Options.CurrentDir = Folder.Path();
}

RunResult BoardTest::Run(const PauseAction& AtPause, const std::function<void()>& AfterStart) {
  RunResult Result;
  // Built from Options as they stand at this call, so a test can change them between runs while
  // the files in Folder carry over.
  host::SimulatedPc Pc(Options);
  // Each interrupt vector takes four bytes, so vector 0x1C lies at 0x1C * 4 = 0x70.
  Result.ClockVectorBefore = PeekDword(VectorAddress(0x1C));
  Pc.OnWait([&](std::uint32_t Units) {
    // Taken before AtPause runs, so the shot holds the screen as the program left it, without what
    // the action does to it.
    Result.Pauses.push_back(Pause{Units, TakeScreenShot(Pc)});
    if (AtPause) {
      // The pause is already in the list, so its number is the size less one: 0 for the first.
      AtPause(Pc, Units, static_cast<int>(Result.Pauses.size()) - 1);
    }
  });
  if (AfterStart) {
    AfterStart();
  }
  // Exactly one of Status and StopReport is set afterwards; an exception of another type passes
  // through to the test.
  try {
    Result.Status = RunProgram();
  } catch (const host::Stopped& Stop) {
    Result.StopReport = Stop.Whole();
  }
  // The callback refers to Result, so it is taken off before the results are gathered and no later
  // wait adds a pause.
  Pc.OnWait({});
  Result.Final = TakeScreenShot(Pc);
  Result.CursorShown = Pc.CursorShown();
  Result.CursorRow = Pc.CursorRow();
  Result.CursorColumn = Pc.CursorColumn();
  Result.Bells = Pc.Bells();
  Result.UnitsWaited = Pc.DelayUnitsWaited();
  // Read before the clock is switched off below, so after a stop it shows the vector as the stop
  // left it.
  Result.ClockVectorAfter = PeekDword(VectorAddress(0x1C));
  Result.Notices = host::TakeDosNotices();
  for (const host::ErrorLine& Line : host::TakeErrorLines()) {
    Result.ErrorLines.push_back(Line.Whole());
  }
  if (Result.StopReport) {
    // A stopped program ends with its process, and its clock with it; this process goes
    // on to further runs, so the clock the stop left switched on is switched off here.
    std::int16_t Off = 0;
    ClockSwitch(Off);
  }
  return Result;
}

std::map<std::string, std::string> BoardTest::Files() const {
  return FilesBelow(Folder);
}

// Folders themselves are not entered, so comparing two of these maps reveals added, removed or
// changed files but not a new empty folder.
std::map<std::string, std::string> FilesBelow(const test_support::TempDir& Folder) {
  std::map<std::string, std::string> Found;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder.Path())) {
    if (Entry.is_regular_file()) {
      const std::string Relative = fs::relative(Entry.path(), Folder.Path()).string();
      Found[Relative] = Folder.ReadFile(Relative);
    }
  }
  return Found;
}

std::vector<std::string> AtFrozenTime(const std::vector<std::string>& Command) {
  const char* FakeTime = "/usr/bin/faketime";
  if (!fs::exists(FakeTime)) {
    return {};
  }
  // A plain date after -f holds the clock still at that moment instead of letting it run on from
  // there.
  std::vector<std::string> Frozen = {FakeTime, "-f", "2024-03-05 12:00:00"};
  Frozen.insert(Frozen.end(), Command.begin(), Command.end());
  return Frozen;
}

// The preloaded clock library comes before a sanitizer's runtime: that is allowed here.
const std::vector<std::string> FrozenClockEnvironment = {"FAKETIME_DONT_FAKE_MONOTONIC=1",
                                                         "ASAN_OPTIONS=verify_asan_link_order=0"};

std::string MakeControlRecord(const ControlRecord& Record) {
  // Cuts longer text to Width and fills shorter text with zero bytes, so each later field keeps
  // its offset; text that fills the field has no zero after it.
  auto Field = [](const std::string& Text, std::size_t Width) {
    std::string Bytes = Text.substr(0, Width);
    Bytes.resize(Width, '\0');
    return Bytes;
  };
  std::string Bytes(1, '\0');
  // Low byte first: number 300, 0x012C, is stored as 2C 01.
  Bytes += static_cast<char>(Record.Number & 0xFF);
  Bytes += static_cast<char>((Record.Number >> 8) & 0xFF);
  Bytes += Field(Record.FromName, 31) + Field(Record.ToName, 31) + Field(Record.Subject, 31);
  Bytes += Field(Record.Date, 9) + std::string(2, '\0') + Field(Record.Time, 6);
  Bytes += static_cast<char>(Record.Weekday);
  Bytes += std::string(4, '\0');  // two zero bytes and the node number 0
  Bytes += static_cast<char>(Record.Flag);
  // Completes the record: 1 + 2 + 93 + 17 + 1 + 4 + 1 + 9 = 128 bytes.
  Bytes += std::string(9, '\0');
  return Bytes;
}

bool IsClockText(const std::string& Shown) {
  auto Digit = [&](std::size_t At, char Last) { return Shown[At] >= '0' && Shown[At] <= Last; };
  // The length is tested first, since the checks after it index up to position 9.
  return Shown.size() == 10 && (Shown[0] == ' ' || Shown[0] == '1') && Digit(1, '9') &&
         Shown[2] == ':' && Digit(3, '5') && Digit(4, '9') && Shown[5] == ':' && Digit(6, '5') &&
         Digit(7, '9') && (Shown[8] == 'a' || Shown[8] == 'p') && Shown[9] == 'm';
}

std::string CrLfLines(const std::vector<std::string>& Lines) {
  std::string Bytes;
  for (const std::string& Line : Lines) {
    // The last line gets its CR LF too, and an empty list gives an empty string.
    Bytes += Line + "\r\n";
  }
  return Bytes;
}

}  // namespace run_test
