// The simulated PC that the tests run the program on: the host emulation with virtual
// time, a fixed date and time of day, a chosen adapter, its own drives and environment,
// and no terminal. It reads the screen back for assertions; the faults that tests inject come
// with it. Test-only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/testing/faults.h"

namespace host {

struct SimulatedPcOptions {
  Adapter VideoAdapter = Adapter::Vga;
  /// Power-on date and time of day (the virtual clock runs on from it).
  LocalDateTime Start;
  std::vector<DriveMapping> Drives;
  std::map<std::string, std::string> Environment;
  /// Folder for relative paths (the program's current folder); empty: the process's own.
  std::string CurrentDir;
  /// False: a DOS older than 7, which lacks the extended free-space call (AX=7303h).
  bool ExtendedFreeSpace = true;
  /// How long a host call on a drive may take before the drive counts as not answering.
  std::chrono::milliseconds DriveDeadline = DriveAnswerDeadline;
};

/// While it lives, the platform functions act on this simulated PC. One at a time.
class SimulatedPc {
 public:
  explicit SimulatedPc(const SimulatedPcOptions& Options = {});
  ~SimulatedPc();
  SimulatedPc(const SimulatedPc&) = delete;
  SimulatedPc& operator=(const SimulatedPc&) = delete;

  /// The character and attribute of a cell of the active page, 1-based row and column.
  std::uint8_t CharAt(int Row, int Column) const;
  std::uint8_t AttrAt(int Row, int Column) const;
  /// The 80 characters of a row, as bytes.
  std::string RowText(int Row) const;
  /// Characters Column to Column + Length - 1 of a row.
  std::string TextAt(int Row, int Column, int Length) const;
  /// The cursor of page 0, 1-based, and whether it is shown.
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorShown() const;

  /// Delivers timer ticks at once (each runs the INT 1Ch chain).
  void Tick(std::uint32_t Count = 1);
  /// The BIOS tick count at 0040:006C.
  std::uint32_t TickCount() const;
  /// Sets the tick count since midnight.
  void SetTickCount(std::uint32_t Ticks);
  /// Delay units the program has waited so far.
  std::uint64_t DelayUnitsWaited() const;
  /// Runs Observer at the start of every pause of the program, with its delay units.
  void OnWait(std::function<void(std::uint32_t Units)> Observer);
  /// Runs Observer with the registers of every video BIOS call, before it is served.
  void OnVideoBios(std::function<void(const Registers& Regs)> Observer);
  /// Times the bell rang.
  std::uint32_t Bells() const;
};

}  // namespace host
