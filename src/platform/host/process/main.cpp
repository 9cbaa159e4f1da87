// The host program: takes the drive table, starts the emulated PC, DOS and the terminal
// display, runs the program, and turns the ways a run ends into exit statuses. The command
// line is ignored but for a lone "--drives", which prints the drive table instead; the run
// never writes standard output.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/process/drive_list.h"
#include "platform/host/terminal/display.h"
#include "run/run.h"

namespace {

// The drive table from KALMEX_DRIVES, or the host's own mounts when it is not set, with its
// notices on standard error. False, with the one line that names the fault on standard
// error, when the value is invalid.
bool TakeDriveTable(std::vector<host::DriveMapping>& Drives) {
  host::DriveSetup Setup;
  if (!host::TakeDriveSetup(stderr, Setup)) {
    return false;
  }
  for (const std::string& Line : Setup.Map.Notices) {
    std::fprintf(stderr, "%s\n", Line.c_str());
  }
  Drives = std::move(Setup.Map.Drives);
  return true;
}

// The terminal back, then what the run had to say about its drives.
void GiveTerminalBack() {
  host::StopDisplay();
  for (const std::string& Line : host::TakeDosNotices()) {
    std::fprintf(stderr, "%s\n", Line.c_str());
  }
}

// Ends whatever was started, in the reverse order; each stop is safe when not started.
void StopAll() {
  host::StopDisplay();
  host::StopDos();
  host::StopPc();
}

}  // namespace

int main(int Count, char** Arguments) {
  if (Count == 2 && std::string_view(Arguments[1]) == "--drives") {
    return host::PrintDriveList(stdout, stderr);
  }
  // Before any thread starts, so that every thread blocks the termination signals.
  host::InstallCrashHandler();
  host::InstallSignalHandling();

  std::vector<host::DriveMapping> Drives;
  if (!TakeDriveTable(Drives)) {
    return ExitStatus::BadDriveTable;
  }
  if (const int Signal = host::StopRequested()) {
    return 128 + Signal;  // asked to stop while the drives were looked at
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
    GiveTerminalBack();
    std::fprintf(stderr, "%s\n", Stop.Report.c_str());
    Status = ExitStatus::Stopped;
  } catch (const host::Interrupted& Signal) {
    host::RestoreOriginalVectors();
    host::StopDisplay();
    Status = 128 + Signal.Signal;
  }
  GiveTerminalBack();
  StopAll();
  return Status;
}
