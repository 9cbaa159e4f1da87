// The date, time, console and unknown-function services of INT 21h, the environment, the
// system date and time texts, and the stop report for a file error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/testing/simulated_pc.h"
#include "platform/pc.h"
#include "platform/system.h"
#include "support/dos_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::BytesOf;
using test_support::StringOf;

// Checks DOS services at two levels: raw register calls to the interrupt handler, and the
// program's own calls that return texts, environment values or stop reports. Each test builds its
// own simulated PC or DOS session, and that object's lifetime bounds the emulated state. Inputs
// such as the start time, drives, environment and current folder are fixed through options before
// the machine starts, so expected values can be written out exactly. Failures come back as an
// error code with the carry flag, or as a thrown stop that carries the report.
host::SimulatedPcOptions At(int Year, int Month, int Day, int Weekday, int Hour, int Minute,
                            int Second) {
  host::SimulatedPcOptions Options;
  // The fields are filled by position, with the weekday between the day and the hour. Weekdays
  // count from Sunday as 0, so 25 December 1994 is given as 0.
  Options.Start = host::LocalDateTime{Year, Month, Day, Weekday, Hour, Minute, Second, 0};
  return Options;
}

TEST(HostDosClock, DateAndTimeInRegistersAndTexts) {
  struct Case {
    host::SimulatedPcOptions Options;
    const char* DateText;
    const char* TimeText;
  };
  const std::vector<Case> Cases = {
      {At(1995, 3, 7, 2, 9, 5, 3), "03-07-1995", "09:05:03"},
      {At(2000, 1, 1, 6, 0, 7, 0), "01-01-2000", "00:07:00"},
      {At(1994, 12, 25, 0, 23, 59, 59), "12-25-1994", "23:59:59"},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.DateText);
    host::SimulatedPc Pc(Each.Options);
    const host::LocalDateTime& Start = Each.Options.Start;
    Registers Regs;
    // The function number goes in AH, so 0x2A00 asks for function 2Ah. The weekday comes back in
    // AL, over the low half of the request.
    Regs.AX = 0x2A00;
    host::DosInterrupt(Regs);
    EXPECT_EQ(Regs.CX, Start.Year);
    EXPECT_EQ(HighByte(Regs.DX), Start.Month);
    EXPECT_EQ(LowByte(Regs.DX), Start.Day);
    EXPECT_EQ(LowByte(Regs.AX), Start.Weekday);
    // Cleared so that leftovers of the date call cannot pass for a time: a CX still holding 1995
    // (0x07CB) would read as hour 7, minute 203.
    Regs = Registers{};
    Regs.AX = 0x2C00;
    host::DosInterrupt(Regs);
    EXPECT_EQ(HighByte(Regs.CX), Start.Hour);
    EXPECT_EQ(LowByte(Regs.CX), Start.Minute);
    EXPECT_EQ(HighByte(Regs.DX), Start.Second);
    // DL carries hundredths of a second, so only its range is checked.
    EXPECT_LT(LowByte(Regs.DX), 100);
    // The capacities are exact: ten characters for MM-DD-YYYY and eight for HH:MM:SS.
    Text<10> Date;
    Text<8> Time;
    // These calls read the clock again, so the 23:59:59 case holds only while the simulated time
    // has not moved on by a whole second.
    ReadSystemDateText(Date);
    ReadSystemTimeText(Time);
    EXPECT_EQ(StringOf(Date), Each.DateText);
    EXPECT_EQ(StringOf(Time), Each.TimeText);
  }
}

TEST(HostDosConsole, BellRingsOnlyForCharacterSeven) {
  host::SimulatedPc Pc;
  const uint32_t Before = Pc.Bells();
  Registers Regs;
  Regs.AX = 0x0600;
  Regs.DX = 0x0041;
  host::DosInterrupt(Regs);
  EXPECT_EQ(Pc.Bells(), Before);
  EXPECT_EQ(LowByte(Regs.AX), 0x41);
  // Only DX is reloaded: AH must still hold 06h after the first call, so the test relies on the
  // service keeping it.
  Regs.DX = 0x0007;
  host::DosInterrupt(Regs);
  host::DosInterrupt(Regs);
  EXPECT_EQ(Pc.Bells(), Before + 2);
}

TEST(HostDosServices, StartDosInstallsInt21hAndInt2FhAndStopDosRemovesThem) {
  host::SimulatedPcOptions Options = At(1995, 3, 7, 2, 9, 5, 3);
  Options.Drives = {test_support::MakeDrive('D', "/", host::DriveKind::CdRom)};
  host::SimulatedPc Pc(Options);
  // Goes through the interrupt number rather than calling the handler directly, since only that
  // shows whether a handler is installed. The registers start afresh on each call, so an unserved
  // interrupt leaves CX and BX at 0.
  const auto Ask = [](uint8_t Number, uint16_t AX) {
    Registers Regs;
    Regs.AX = AX;
    Intr(Number, Regs);
    return Regs;
  };
  EXPECT_EQ(Ask(0x21, 0x2A00).CX, 1995);
  EXPECT_EQ(Ask(0x2F, 0x1500).BX, 1);  // one CD-ROM drive
  // Stopped while the PC still lives, so both interrupts can be raised once more without DOS
  // behind them.
  host::StopDos();
  EXPECT_EQ(Ask(0x21, 0x2A00).CX, 0) << "INT 21h still served after StopDos";
  EXPECT_EQ(Ask(0x2F, 0x1500).BX, 0);
}

TEST(HostDosServices, UnknownFunctionFailsWithInvalidFunction) {
  test_support::DosSession Session({});
  Registers Regs;
  Regs.AX = 0x9900;
  // A marker: the failing call must report through AX and the carry flag and leave BX alone.
  Regs.BX = 0x1234;
  host::DosInterrupt(Regs);
  EXPECT_EQ(Regs.AX, DosError::InvalidFunction);
  EXPECT_TRUE(Regs.Flags & CarryFlag);
  EXPECT_EQ(Regs.BX, 0x1234);
  EXPECT_EQ(host::LastExtendedError().Code, DosError::InvalidFunction);
}

TEST(HostEnvironment, GivenEnvironmentByteForByte) {
  host::DosOptions Options;
  // LONG is one character over what a path text holds and FULL fits exactly, which pins the limit
  // from both sides. The spaces in GTPATH and the bytes above 0x7F in HIGH must come through
  // untouched.
  Options.Environment =
      std::map<std::string, std::string>{{"GTPATH", " C:\\GT\\ "},
                                         {"EMPTY", ""},
                                         {"LONG", std::string(MaxPathLength + 1, 'x')},
                                         {"HIGH", "\xE1\xB3"},
                                         {"FULL", std::string(MaxPathLength, 'y')}};
  test_support::DosSession Session(Options);
  struct Case {
    const char* Name;
    EnvironmentValue Found;
    std::string Value;  // as much as fits
  };
  using enum EnvironmentValue;
  // A value that is too long still delivers its first MaxPathLength characters, and names match by
  // case, so "gtpath" is not GTPATH.
  const std::vector<Case> Cases = {
      {"GTPATH", Found, " C:\\GT\\ "},
      {"gtpath", NotSet, ""},
      {"EMPTY", Found, ""},
      {"LONG", TooLong, std::string(MaxPathLength, 'x')},
      {"HIGH", Found, "\xE1\xB3"},
      {"FULL", Found, std::string(MaxPathLength, 'y')},
      {"PATH", NotSet, ""},  // the process environment is not consulted
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    PathText Value;
    EXPECT_EQ(ReadEnvironment(View(Each.Name), Value), Each.Found);
    // For a name that is not set only the result is checked; the text is left open.
    if (Each.Found != NotSet) {
      EXPECT_EQ(StringOf(Value), Each.Value);
    }
  }
}

TEST(HostEnvironment, ProcessEnvironmentWithoutAGivenOne) {
  ASSERT_EQ(setenv("KALMEX_DOS_TEST", "/srv/bbs gt", 1), 0);
  test_support::DosSession Session({});
  PathText Value;
  EXPECT_EQ(ReadEnvironment(View("KALMEX_DOS_TEST"), Value), EnvironmentValue::Found);
  EXPECT_EQ(StringOf(Value), "/srv/bbs gt");
  // Removed while the session runs: the next lookup must miss it, so a copy taken at the start
  // would not do.
  unsetenv("KALMEX_DOS_TEST");
  EXPECT_EQ(ReadEnvironment(View("KALMEX_DOS_TEST"), Value), EnvironmentValue::NotSet);
}

TEST(HostStop, ReportNamesTheErrorTheDosPathAndTheHostFile) {
  struct Case {
    uint16_t Code;
    const char* Path;
    const char* Report;  // "@" stands for the folder of drive C: and the current folder
  };
  // The brackets hold the host file, or the reason there is none. "C:a" has no backslash and so is
  // relative to the current folder of C:, while "@/a" is already a host path and gets no brackets.
  const std::vector<Case> Cases = {
      {DosError::FileNotFound, "C:\\GT\\gt.cnf",
       "kalmex: File not found: C:\\GT\\gt.cnf (@/GT/gt.cnf)"},
      {DosError::PathNotFound, "C:\\AREA\\MESSAGE.CTL",
       "kalmex: Path not found: C:\\AREA\\MESSAGE.CTL (@/AREA/MESSAGE.CTL)"},
      {DosError::PathNotFound, "Q:\\GT\\gt.cnf",
       "kalmex: Path not found: Q:\\GT\\gt.cnf (no drive Q: on this host)"},
      {DosError::TooManyOpenFiles, "x", "kalmex: Too many open files: x (@/x)"},
      {DosError::AccessDenied, "kalmex.rpt", "kalmex: Access denied: kalmex.rpt (@/kalmex.rpt)"},
      {DosError::InvalidDrive, "Q:", "kalmex: Invalid drive: Q: (no drive Q: on this host)"},
      {DosError::DiskFull, "C:\\AREA\\GTMSGS\\00001.MES",
       "kalmex: Disk full: C:\\AREA\\GTMSGS\\00001.MES (@/AREA/GTMSGS/00001.MES)"},
      {DosError::GeneralFailure, "@/a", "kalmex: General failure: @/a"},
      {DosError::LockViolation, "@\\a", "kalmex: Lock violation: @\\a (@/a)"},
      {DosError::InvalidHandle, "C:a", "kalmex: Invalid handle: C:a (@/a)"},
      {DosError::InvalidFunction, "", "kalmex: Invalid function: "},
      {DosError::MessageAreaFull, "C:\\AREA\\MESSAGE.CTL",
       "kalmex: Message area cannot take a further message: C:\\AREA\\MESSAGE.CTL "
       "(@/AREA/MESSAGE.CTL)"},
      // No file of the host stands behind this one.
      {DosError::NoMessageArea, "MESSAGE.CTL",
       "kalmex: No message area is set (no SM line in gt.cnf): MESSAGE.CTL"},
  };
  const test_support::TempDir Folder;
  host::SimulatedPcOptions Options;
  // Drive C: and the current folder share one host folder, so the same "@" serves for paths with
  // and without a drive.
  Options.Drives = {test_support::MakeDrive('C', Folder.Path())};
  Options.CurrentDir = Folder.Path();
  host::SimulatedPc Pc(Options);
  auto WithFolder = [&](std::string Text) {
    for (std::size_t At = Text.find('@'); At != std::string::npos; At = Text.find('@', At)) {
      Text.replace(At, 1, Folder.Path());
    }
    return Text;
  };
  for (const Case& Each : Cases) {
    const std::string Path = WithFolder(Each.Path);
    FileError Error;
    Error.Code = Each.Code;
    Assign(Error.Path, BytesOf(Path));
    try {
      // Must leave by throwing; a plain return is recorded as a failure.
      StopOnFileError(Error);
      ADD_FAILURE() << "StopOnFileError returned";
    } catch (const host::Stopped& Stop) {
      EXPECT_EQ(Stop.Whole(), WithFolder(Each.Report));
    }
  }
}

}  // namespace
