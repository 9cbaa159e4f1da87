// The host program: takes the drive table, starts the emulated PC, DOS and the terminal
// display, runs the program, and turns the ways a run ends into exit statuses. The command
// line is ignored; standard output is never written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/process/error_line.h"
#include "platform/host/terminal/display.h"
#include "run/run.h"

namespace {

// The drive table from KALMEX_DRIVES, or the host's own mounts when it is not set. False,
// with the one line that names the fault on standard error, when the value is invalid.
bool TakeDriveTable(std::vector<host::DriveMapping>& Drives) {
  const char* Value = std::getenv("KALMEX_DRIVES");
  if (Value == nullptr) {
    Drives = host::HostDriveTable();
    return true;
  }
  std::string Error;
  if (host::ParseDriveTable(Value, Drives, Error)) {
    return true;
  }
  std::fprintf(stderr, "kalmex: KALMEX_DRIVES: %s\n", Error.c_str());
  return false;
}

// Ends whatever was started, in the reverse order; each stop is safe when not started. The
// error lines the run kept go out once the terminal is back.
void StopAll() {
  host::StopDisplay();
  host::WriteKeptErrorLines();
  host::StopDos();
  host::StopPc();
}

}  // namespace

int main() {
  // Before any thread starts, so that every thread blocks the termination signals.
  host::InstallCrashHandler();
  host::InstallSignalHandling();

  std::vector<host::DriveMapping> Drives;
  if (!TakeDriveTable(Drives)) {
    return ExitStatus::BadDriveTable;
  }

  host::PcOptions Pc;
  Pc.Time = host::TimeSource::Host;
  host::StartPc(Pc);
  host::DosOptions Dos;
  Dos.Drives = std::move(Drives);
  host::StartDos(Dos);
  // Without a terminal the run is the same, with nothing shown.
  host::StartDisplay();

  int Status = ExitStatus::Posted;
  try {
    Status = RunProgram();
  } catch (const host::Stopped& Stop) {
    // The timer hook is already removed; the terminal comes back before the report.
    host::StopDisplay();
    host::WriteKeptErrorLines();
    std::fputs(host::TerminalSafeErrorLine(Stop.Report).c_str(), stderr);
    Status = ExitStatus::Stopped;
  } catch (const host::Interrupted& Signal) {
    host::RestoreOriginalVectors();
    host::StopDisplay();
    Status = 128 + Signal.Signal;
  }
  StopAll();
  return Status;
}
