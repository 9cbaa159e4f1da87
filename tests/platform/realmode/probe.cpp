// A stand-in for the program that asks the platform the questions the program asks (DOS
// errors and the extended error, disk space, the disk serial, the CD-ROM check, the video
// BIOS, the BIOS data area, files, the environment, the pause and the timer hook) and writes
// one answer a line to C:\PROBE.TXT. Built for DOS and for the host, so the answers can be
// compared.
#include "platform/dosfile.h"
#include "platform/pc.h"
#include "platform/system.h"
#include "run/run.h"

namespace {

// Open from RunProgram's first step to its last, because every WriteAnswer call writes here.
FileHandle Answers;

// Each answer is a DOS write of its own and falls between the calls being probed, so adding or
// moving one changes the sequence of DOS calls that the next probe follows.
void WriteAnswer(const char* Question, int32_t Value) {
  Text<96> Line;
  Append(Line, Question);
  Append(Line, ' ');
  AppendDecimal(Line, Value);
  Append(Line, "\r\n");
  uint16_t Done = 0;
  DosWrite(Answers, Line.Bytes, static_cast<uint16_t>(Line.Length), Done);
}

// The extended error as INT 21h AX=5900h gives it: code, class, action and locus.
void WriteExtendedError() {
  Registers Regs;
  Regs.AX = 0x5900;
  Intr(0x21, Regs);
  WriteAnswer("  extended error", Regs.AX);
  WriteAnswer("  class", HighByte(Regs.BX));
  WriteAnswer("  action", LowByte(Regs.BX));
  WriteAnswer("  locus", HighByte(Regs.CX));
}

// The extended error is asked after a successful open too, and only once the answer is written and
// the handle closed, so its lines show what DOS still reports at that point.
void ProbeOpen(const char* Question, const char* Path) {
  FileHandle Handle = 0;
  uint16_t Code = DosOpen(View(Path), OpenAccess::Read, Handle);
  WriteAnswer(Question, Code);
  if (Code == DosError::None) {
    DosClose(Handle);
  }
  WriteExtendedError();
}

// Drive counts from 1 for A:, so 3 is C: and 17 is Q:. BX and CX start with recognisable values:
// where the call leaves them alone, the answers read 4369 and 8738.
void ProbeDiskSpace(const char* Question, uint8_t Drive) {
  Registers Regs;
  Regs.AX = 0x3600;
  Regs.BX = 0x1111;
  Regs.CX = 0x2222;
  Regs.DX = Drive;
  Intr(0x21, Regs);
  WriteAnswer(Question, Regs.AX);
  WriteAnswer("  free clusters", Regs.BX);
  WriteAnswer("  bytes per sector", Regs.CX);
  WriteAnswer("  total clusters", Regs.DX);
}

// Get disk serial number (INT 21h AX=6900h): whether it is refused (carry) and with what
// code, or whether the serial came back.
void ProbeDiskSerial(const char* Question, uint8_t Drive) {
  const FarPtr Block = InterruptBuffer();
  Registers Regs;
  Regs.AX = 0x6900;
  Regs.BX = Drive;
  Regs.DS = Block.Segment;
  Regs.DX = Block.Offset;
  Intr(0x21, Regs);
  const bool Refused = (Regs.Flags & CarryFlag) != 0;
  WriteAnswer(Question, Refused);
  WriteAnswer("  code", Refused ? Regs.AX : 0);
}

// A file written, cut, closed and read back, then deleted twice.
void ProbeFiles() {
  FileHandle Handle = 0;
  uint16_t Done = 0;
  uint32_t Position = 0;
  WriteAnswer("create", DosCreate(View("C:\\PROBE.TMP"), Handle));
  WriteAnswer("write", DosWrite(Handle, "hello world", 11, Done));
  WriteAnswer("  written", Done);
  // Position 5 is where the truncation below cuts, so of the 11 bytes only "hello" should remain,
  // and the size and the bytes read should both be 5.
  WriteAnswer("seek from start", DosSeek(Handle, 5, SeekOrigin::Start, Position));
  WriteAnswer("  position", static_cast<int32_t>(Position));
  WriteAnswer("truncate", DosTruncate(Handle));
  WriteAnswer("commit", DosCommit(Handle));
  WriteAnswer("lock", DosLock(Handle, 0, 1));
  WriteAnswer("unlock", DosUnlock(Handle, 0, 1));
  WriteAnswer("seek to end", DosSeek(Handle, 0, SeekOrigin::End, Position));
  WriteAnswer("  size", static_cast<int32_t>(Position));
  WriteAnswer("close", DosClose(Handle));
  WriteAnswer("close again", DosClose(Handle));
  char Buffer[16] = {};
  // Lower case here, upper case at the creation: this also asks whether names match regardless of
  // case.
  WriteAnswer("open for reading", DosOpen(View("c:\\probe.tmp"), OpenAccess::Read, Handle));
  WriteAnswer("read", DosRead(Handle, Buffer, sizeof Buffer, Done));
  WriteAnswer("  bytes read", Done);
  // The view covers only the Done bytes, so a short read answers 0.
  WriteAnswer("  same bytes", SameBytes(ByteView{Buffer, Done}, View("hello")));
  WriteAnswer("write to a read-only handle", DosWrite(Handle, "x", 1, Done));
  DosClose(Handle);
  WriteAnswer("create new over an existing file", DosCreateNew(View("C:\\PROBE.TMP"), Handle));
  WriteAnswer("delete", DosDelete(View("C:\\PROBE.TMP")));
  WriteAnswer("create new", DosCreateNew(View("C:\\PROBE.TMP"), Handle));
  DosClose(Handle);
  WriteAnswer("delete the new one", DosDelete(View("C:\\PROBE.TMP")));
  WriteAnswer("delete again", DosDelete(View("C:\\PROBE.TMP")));
  WriteAnswer("create in a missing folder", DosCreate(View("C:\\NODIR\\PROBE.TMP"), Handle));
}

void ProbeVideo() {
  Registers Regs;
  Regs.AX = 0x0F00;
  Intr(0x10, Regs);
  WriteAnswer("video mode", LowByte(Regs.AX));
  WriteAnswer("  columns", HighByte(Regs.AX));
  WriteAnswer("  page", HighByte(Regs.BX));
  Regs = Registers{};
  Regs.AX = 0x1200;
  Regs.BX = 0x0010;
  Intr(0x10, Regs);
  WriteAnswer("EGA information BX", Regs.BX);
  Regs = Registers{};
  Regs.AX = 0x1130;
  // DL starts at 24, the last row of a 25-row screen counted from 0, so a BIOS that leaves DX
  // alone answers 24 as well.
  Regs.DX = 24;
  Intr(0x10, Regs);
  WriteAnswer("font information DL", LowByte(Regs.DX));
  WriteAnswer("BIOS video mode", PeekByte(BiosData(BiosDataArea::VideoMode)));
  WriteAnswer("BIOS columns", PeekWord(BiosData(BiosDataArea::Columns)));
  WriteAnswer("BIOS regen length", PeekWord(BiosData(BiosDataArea::RegenLength)));
  WriteAnswer("BIOS page offset", PeekWord(BiosData(BiosDataArea::PageOffset)));
  WriteAnswer("BIOS CRT port", PeekWord(BiosData(BiosDataArea::CrtPort)));
  WriteAnswer("BIOS rows - 1", PeekByte(BiosData(BiosDataArea::RowsMinusOne)));
  // The page offset makes this the top left cell of the page on show. Its word is kept, replaced
  // by an A with attribute 4Fh, read back (20289 if it took) and restored.
  FarPtr Corner{ColourVideoSegment, PeekWord(BiosData(BiosDataArea::PageOffset))};
  uint16_t Kept = PeekWord(Corner);
  PokeWord(Corner, 0x4F41);
  WriteAnswer("video cell written", PeekWord(Corner));
  PokeWord(Corner, Kept);
}

// The timer-tick hook: a handler that chains to the vector it replaces and counts.
uint32_t ReplacedTimerTick;
// Changed by the timer interrupt while ProbeTimer runs, hence volatile.
volatile uint32_t TicksSeen;

// ReplacedTimerTick must hold the old vector before this handler is installed, since the very
// first tick calls it.
void CountTick() {
  CallInterruptVector(ReplacedTimerTick);
  TicksSeen = TicksSeen + 1;
}

uint32_t TickCount() {
  return PeekDword(BiosData(BiosDataArea::TickCount));
}

// Ticks in a pause of Units, counted from the tick that follows the first pause.
uint32_t TicksInPause(uint32_t Units) {
  WaitDelayUnits(1);
  uint32_t Start = TickCount();
  WaitDelayUnits(Units);
  return TickCount() - Start;
}

void ProbeTimer() {
  // At about 44 units to a tick, 440 units are 10 ticks; one either way is allowed because a pause
  // need not end on a tick.
  uint32_t Ticks = TicksInPause(440);
  WriteAnswer("440 units last 9 to 11 ticks", Ticks >= 9 && Ticks <= 11);
  ReplacedTimerTick = PeekDword(VectorAddress(0x1C));
  // With interrupts off, no tick can come between setting the vector and reading Start. Otherwise
  // the handler's count and the BIOS count could begin one tick apart.
  DisableInterrupts();
  PokeDword(VectorAddress(0x1C), InterruptEntry(CountTick));
  uint32_t Start = TickCount();
  EnableInterrupts();
  // DOS calls while the hook runs: the handler may interrupt DOS on its own stack.
  for (int Round = 0; Round < 100; ++Round) {
    Text<8> Time;
    ReadSystemTimeText(Time);
  }
  WaitDelayUnits(440);
  // Both counts are closed in the same way, with no tick between putting the vector back and
  // reading them.
  DisableInterrupts();
  PokeDword(VectorAddress(0x1C), ReplacedTimerTick);
  uint32_t Passed = TickCount() - Start;
  uint32_t Seen = TicksSeen;
  EnableInterrupts();
  // Without the lower bound, a timer that stands still would pass with 0 equal to 0.
  WriteAnswer("the hook saw every tick", Seen == Passed && Passed >= 9);
  WriteAnswer("vector put back", PeekDword(VectorAddress(0x1C)) == ReplacedTimerTick);
}

void ProbeEnvironmentAndClock() {
  PathText Value;
  bool Found = ReadEnvironment(View("GTPATH"), Value) == EnvironmentValue::Found;
  WriteAnswer("GTPATH set", Found);
  WriteAnswer("  is C:\\PROBE", SameBytes(View(Value), View("C:\\PROBE")));
  // GTPAT is GTPATH without its last letter, so a lookup that compares only the beginning of a
  // name would give itself away here.
  WriteAnswer("GTPAT set", ReadEnvironment(View("GTPAT"), Value) != EnvironmentValue::NotSet);
  Text<10> Date;
  ReadSystemDateText(Date);
  // Only the form is answered, since the date itself would differ between runs.
  bool DateForm = Date.Length == 10 && Date.Bytes[2] == '-' && Date.Bytes[5] == '-';
  WriteAnswer("date text mm-dd-yyyy", DateForm);
  Text<8> Time;
  ReadSystemTimeText(Time);
  WriteAnswer("time text hh:mm:ss",
              Time.Length == 8 && Time.Bytes[2] == ':' && Time.Bytes[5] == ':');
}

}  // namespace

int RunProgram() {
  if (DosCreate(View("C:\\PROBE.TXT"), Answers) != DosError::None) {
    return ExitStatus::Stopped;
  }
  ProbeOpen("open a missing file", "C:\\eztest.tst");
  ProbeOpen("open on an unmounted drive", "Q:\\eztest.tst");
  ProbeOpen("open in a missing folder", "C:\\NODIR\\eztest.tst");
  ProbeOpen("open an existing file", "C:\\PROBE.TXT");
  ProbeDiskSpace("disk space of C:", 3);
  ProbeDiskSpace("disk space of E:", 5);
  ProbeDiskSpace("disk space of Z:", 26);
  ProbeDiskSpace("disk space of unmounted Q:", 17);
  ProbeDiskSerial("disk serial of C: refused", 3);
  Registers CdRom;
  CdRom.AX = 0x1500;
  Intr(0x2F, CdRom);
  WriteAnswer("CD-ROM drives", CdRom.BX);
  WriteAnswer("  first CD-ROM drive", CdRom.CX);
  ProbeFiles();
  ProbeVideo();
  ProbeEnvironmentAndClock();
  ProbeTimer();
  DosClose(Answers);
  return ExitStatus::Posted;
}
