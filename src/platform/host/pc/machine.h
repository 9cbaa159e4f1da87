// The host's one emulated PC: its real-mode memory, BIOS data area, video adapter, interrupt
// flag, vector table and timer. The platform functions of pc.h act on it. Host-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct Registers;

namespace host {

enum class Adapter { Vga, Cga, Monochrome };

/// Where time comes from: the host's clock with a tick thread, or virtual time that moves
/// only when the program waits (or a test ticks), delivering due ticks on the waiting thread.
enum class TimeSource { Host, Virtual };

/// A local date and time of day as DOS reports it.
struct LocalDateTime {
  int Year = 1994;
  int Month = 12;
  int Day = 21;
  int Weekday = 3;  // 0 = Sunday
  int Hour = 14;
  int Minute = 30;
  int Second = 0;
  int Hundredths = 0;
};

struct PcOptions {
  Adapter VideoAdapter = Adapter::Vga;
  TimeSource Time = TimeSource::Host;
  /// With virtual time: the date and time of day at power-on (the tick count starts from it).
  /// The clock runs on from it; across midnight the date and the given weekday move on.
  LocalDateTime VirtualStart;
};

/// Powers on the emulated PC: clears memory, sets up the BIOS data area, the vector table
/// and the timer. With host time this starts the tick thread. Call it while no display
/// runs: the clear of memory is not atomic.
void StartPc(const PcOptions& Options);
/// Stops the tick thread and powers off. Safe to call when not started.
void StopPc();
/// True between StartPc and StopPc.
bool PcRunning();

/// The local date and time now: the host's, or the virtual clock's.
LocalDateTime CurrentDateTime();

/// Host time: false makes every wait of the program return at once (a run that shows no
/// screen has nothing to pace). The tick thread, the tick count and the time of day still
/// follow the host's clock, so that what the run reads from it is what a paced run reads at
/// the same moment. Power-on sets it true.
void SetPausesTakeTime(bool TakeTime);

/// Virtual time only: delivers Count timer ticks now, each as the timer would (held, like
/// any tick, while the interrupt flag is clear). The virtual clock does not move.
void DeliverTicks(uint32_t Count);
/// Virtual time only: delay units waited so far (a test reads how long the program paused).
uint64_t VirtualDelayUnitsWaited();

/// Rings the console bell (INT 21h function 06h with 07h): counted, and shown by the display.
void RingBell();
uint32_t BellCount();

/// Called by the display to learn that the bell rang; may be empty.
void SetBellListener(std::function<void()> Listener);

/// True when a byte the screen shows (a video buffer, or the BIOS data area's video mode,
/// page offset, cursors and active page) changed since the last call, which clears it.
bool TakeScreenChange();
/// Called on the writing thread at the first such change after TakeScreenChange, so that
/// the display sleeps while nothing changes; may be null.
void SetScreenChangeListener(void (*Listener)());

/// Called at the start of every WaitDelayUnits with its count (tests look at the screen
/// at each pause of the run); may be empty.
void SetWaitObserver(std::function<void(std::uint32_t Units)> Observer);

/// A register service behind a software interrupt, as a DOS or a driver installs it.
using InterruptService = void (*)(Registers& Regs);
/// From now on Intr hands the registers of interrupt Number to Service; null removes it, and
/// Intr calls whatever the vector names again. INT 10h stays the video BIOS's.
void InstallInterruptService(std::uint8_t Number, InterruptService Service);

/// Called with the registers of every INT 10h call before it is served (tests follow how
/// a window is drawn); may be empty. Cleared at power-on and power-off.
void SetVideoBiosObserver(std::function<void(const Registers& Regs)> Observer);

/// A copy of a run of emulated memory (for the display and tests), race-free.
void CopyMemory(uint32_t Linear, std::uint8_t* Out, uint32_t Count);

/// Asks that the program stop at its next wait (from a signal): the wait throws Interrupted.
void RequestStop(int Signal);
/// The signal asked for by RequestStop, or 0.
int StopRequested();

/// While the message base changes: HoldStops throws Interrupted when a stop is asked for
/// already, else holds; while held, waits do not throw and a second signal does not end
/// the process (the signal thread ends it all the same 1.8 s after the first). ReleaseStops
/// ends the hold and throws Interrupted for a stop asked for meanwhile; DropStopHold ends it
/// without (a stop on a file error). Power-on and power-off end it too.
void HoldStops();
void ReleaseStops();
void DropStopHold();
bool StopsHeld();
/// The signal of a stop asked for and not held now (what a wait acts on), or 0.
int StopDue();

/// Thrown by a wait after RequestStop; main catches it.
struct Interrupted {
  int Signal = 0;
};

/// One error line of the run, without a line end: the report as the program formed it
/// ("kalmex: File not found: C:\GT\gt.cnf", code page 437), and the host file behind its
/// path or why there is none ("/srv/bbs/GT/gt.cnf", host text; empty when there is nothing
/// to add), which the line shows in parentheses.
struct ErrorLine {
  std::string Report;
  std::string HostNote;
  /// The whole line: the report, then the note in parentheses.
  std::string Whole() const { return HostNote.empty() ? Report : Report + " (" + HostNote + ")"; }
};

/// Thrown by StopOnFileError after the timer hook is removed; main catches it.
struct Stopped : ErrorLine {};

/// Puts back the interrupt vectors the program may have hooked (1Ch) as they were at power-on,
/// with interrupts disabled.
void RestoreOriginalVectors();

}  // namespace host
