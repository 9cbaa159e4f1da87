// A small program for the display's tests under tmux: it shows a fixed screen on the host
// display and ends when told (a stop file appears), on a termination signal, or by a crash.
//   display_demo wait STOPFILE   ends normally once STOPFILE exists, or at a signal
//   display_demo busy STOPFILE   never waits, so a first signal only asks it to stop
//   display_demo crash STOPFILE  aborts once STOPFILE exists
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/display.h"
#include "platform/pc.h"
#include "tools/display_demo_screen.h"

namespace {

bool Exists(const char* Path) {
  return access(Path, F_OK) == 0;
}

void Show(int Row, int Column, const char* Text, std::uint8_t Attribute) {
  for (int Index = 0; Text[Index] != '\0'; ++Index) {
    PokeByte(DemoCell(Row, Column + Index), static_cast<std::uint8_t>(Text[Index]));
    PokeByte(OffsetBy(DemoCell(Row, Column + Index), 1), Attribute);
  }
}

}  // namespace

int main(int ArgumentCount, char** Arguments) {
  if (ArgumentCount != 3) {
    return 2;
  }
  const char* Mode = Arguments[1];
  const char* StopFile = Arguments[2];
  // The crashes the tests cause leave no core files behind.
  const rlimit NoCore{0, 0};
  setrlimit(RLIMIT_CORE, &NoCore);
  host::InstallSignalHandling();
  host::InstallCrashHandler();
  host::StartPc(host::PcOptions{});
  PaintDemoScreen();
  const bool Shown = host::StartDisplay();
  int Status = Shown ? 0 : DemoNoDisplayStatus;
  try {
    if (std::strcmp(Mode, "busy") == 0) {
      bool Told = false;
      while (!Exists(StopFile)) {
        if (!Told && host::StopRequested() != 0) {
          Show(DemoNoticeRow, 1, DemoStopNotice, 0x0E);
          Told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      while (!Exists(StopFile)) {
        WaitDelayUnits(8);
      }
      if (std::strcmp(Mode, "crash") == 0) {
        std::abort();
      }
    }
  } catch (const host::Interrupted& Stop) {
    Status = 128 + Stop.Signal;
  }
  host::StopDisplay();
  host::StopPc();
  return Status;
}
