// The host program: reads its command line whole, answers an option without touching
// anything, or takes the drive table, starts the emulated DOS, acts as the board's user when
// run as root, starts the emulated PC and the terminal display, runs the program, and turns
// the ways a run ends into exit statuses. A run writes nothing
// to standard output; an option writes only its own answer.
#include <sysexits.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/dosapi/services.h"
#include "platform/host/pc/machine.h"
#include "platform/host/process/drive_list.h"
#include "platform/host/process/error_line.h"
#include "platform/host/process/forecast_list.h"
#include "platform/host/process/options.h"
#include "platform/host/terminal/display.h"
#include "run/run.h"

namespace {

// The drive table from KALMEX_DRIVES, or the host's own mounts when it is not set, with its
// notices on standard error. False, with the one line that names the fault on standard
// error, when the value is invalid.
bool TakeDriveTable(host::DosOptions& Dos) {
  host::DriveSetup Setup;
  if (!host::TakeDriveSetup(stderr, Setup)) {
    return false;
  }
  for (const std::string& Line : Setup.Map.Notices) {
    std::fprintf(stderr, "%s\n", Line.c_str());
  }
  Dos.DrivesFromVariable = std::getenv("KALMEX_DRIVES") != nullptr;
  Dos.Drives = std::move(Setup.Map.Drives);
  return true;
}

// The terminal back, then what the run had to say on the way: its lines about drives and
// the error lines it kept.
void GiveTerminalBack() {
  host::StopDisplay();
  for (const std::string& Line : host::TakeDosNotices()) {
    std::fprintf(stderr, "%s\n", Line.c_str());
  }
  host::WriteKeptErrorLines();
}

// Ends whatever was started, in the reverse order; each stop is safe when not started.
void StopAll() {
  host::StopDisplay();
  host::StopDos();
  host::StopPc();
}

// The answer of --help or --version; a standard output that cannot take it is an error.
int PrintAnswer(const std::string& Answer) {
  if (std::fputs(Answer.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::perror("kalmex: standard output");
    return EX_IOERR;
  }
  return 0;
}

// The whole run, from the drive table to the closing screen.
int RunJob() {
  // Before any thread starts, so that every thread blocks the termination signals.
  host::InstallCrashHandler();
  host::InstallSignalHandling();

  host::DosOptions Dos;
  if (!TakeDriveTable(Dos)) {
    return ExitStatus::BadDriveTable;
  }
  if (const int Signal = host::StopRequested()) {
    return 128 + Signal;  // asked to stop while the drives were looked at
  }

  host::StartDos(Dos);
  try {
    host::ActAsBoardUser();
  } catch (const host::Stopped& Stop) {
    std::fputs(host::TerminalSafeErrorLine(Stop.Report, Stop.HostNote).c_str(), stderr);
    host::StopDos();
    return ExitStatus::Stopped;
  } catch (const host::Interrupted& Signal) {
    host::StopDos();
    return 128 + Signal.Signal;
  }

  host::PcOptions Pc;
  Pc.Time = host::TimeSource::Host;
  host::StartPc(Pc);
  // Without a terminal the run is the same with nothing shown, and nothing to wait for.
  if (!host::StartDisplay()) {
    host::SetPausesTakeTime(false);
  }

  int Status = ExitStatus::Posted;
  try {
    Status = RunProgram();
  } catch (const host::Stopped& Stop) {
    // The timer hook is already removed; the terminal comes back before the report.
    GiveTerminalBack();
    std::fputs(host::TerminalSafeErrorLine(Stop.Report, Stop.HostNote).c_str(), stderr);
    Status = ExitStatus::Stopped;
  } catch (const host::Interrupted& Signal) {
    host::RestoreOriginalVectors();
    Status = 128 + Signal.Signal;
  }
  GiveTerminalBack();
  if (Status == ExitStatus::NoHomeDir) {
    // After the error screen, for cron's mail and the journal as much as for the terminal.
    std::fputs(
        "kalmex: GTPATH is not set: set it to the board's home folder, e.g. "
        "GTPATH=/srv/bbs/GT or GTPATH='C:\\GT'\n",
        stderr);
  }
  StopAll();
  return Status;
}

}  // namespace

int main(int Argc, char** Argv) {
  const host::CommandLine Command = host::ParseCommandLine(host::ArgumentsOf(Argc, Argv));
  switch (Command.Action) {
    case host::CommandAction::Help:
      return PrintAnswer(host::UsageText());
    case host::CommandAction::Version:
      return PrintAnswer(host::VersionLine());
    case host::CommandAction::UsageError:
      std::fprintf(stderr, "%s\n", Command.Error.c_str());
      return EX_USAGE;
    case host::CommandAction::Drives:
      return host::PrintDriveList(stdout, stderr, {Command.All, Command.Json});
    case host::CommandAction::Forecast:
      return host::PrintForecast(stdout, stderr);
    case host::CommandAction::Run:
      break;
  }
  return RunJob();
}
