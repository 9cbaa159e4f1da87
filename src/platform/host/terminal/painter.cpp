// Drawing the emulated screen on the terminal: each frame is made in one buffer from the
// terminal's terminfo sequences and sent with one write that never waits for long.
#include "platform/host/terminal/painter.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/frame.h"
#include "platform/host/terminal/image.h"
#include "platform/host/terminal/terminfo.h"
#include "platform/host/terminal/tty.h"

namespace host {

namespace {

// The size assumed when neither the terminal nor its description tells one.
constexpr int DefaultRows = 24;
constexpr int DefaultColumns = 80;

using Clock = std::chrono::steady_clock;

// A terminal that takes nothing for this long is given up: the rest of the run shows nothing
// on it, and nothing waits for it.
constexpr std::chrono::milliseconds GiveUpAfter{1000};
// How often a wait for the terminal looks whether the display must stop sooner.
constexpr std::chrono::milliseconds WaitSlice{20};
// Writes cut short by a signal, tried again at most this often in a row.
constexpr int MostInterruptedWrites = 100;

struct Painter {
  bool Open = false;
  int InputFd = -1;
  int OutputFd = -1;
  bool WritesWait = false;  // no descriptor of its own: a write waits once it has begun
  bool GivenUp = false;     // the terminal took nothing for GiveUpAfter, or is gone
  TerminalForm Form;
  TerminalView View;
  termios UserMode{};
  termios ProgramMode{};
  bool HaveMode = false;
  bool OnScreen = false;  // between EnterScreen and LeaveScreen
  std::string Out;        // the frame being made
};

// Never destroyed: a display thread left behind in a write may still use it at exit.
Painter& Current = *new Painter;

// Set by LimitTerminalWaits from any thread: no wait for the terminal goes past it.
std::atomic<Clock::rep> WaitsEndAt{Clock::time_point::max().time_since_epoch().count()};

// The colours the display uses on a terminal that sets them by number.
ColourDepth DepthOfTerminal(const TerminalCapabilities& Capabilities) {
  if (Capabilities.Foreground.empty() || Capabilities.Background.empty()) {
    return ColourDepth::None;
  }
  return ChooseColourDepth(Capabilities.Colours);
}

int EnvironmentNumber(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? 0 : std::atoi(Value);
}

// The terminal's size, read afresh each frame (no SIGWINCH needed). A descriptor that cannot
// tell it (not a terminal) keeps LINES and COLUMNS, else the size its description gives.
void FollowTerminalSize() {
  TerminalView& View = Current.View;
  winsize Size{};
  int Rows = 0;
  int Columns = 0;
  if (ioctl(Current.OutputFd, TIOCGWINSZ, &Size) == 0 && Size.ws_row > 0 && Size.ws_col > 0) {
    Rows = Size.ws_row;
    Columns = Size.ws_col;
  } else if (View.Rows > 0) {
    return;
  } else {
    const TerminalCapabilities& Terminal = Current.Form.Capabilities;
    Rows = EnvironmentNumber("LINES") > 0 ? EnvironmentNumber("LINES")
           : Terminal.Lines > 0           ? Terminal.Lines
                                          : DefaultRows;
    Columns = EnvironmentNumber("COLUMNS") > 0 ? EnvironmentNumber("COLUMNS")
              : Terminal.Columns > 0           ? Terminal.Columns
                                               : DefaultColumns;
  }
  if (Rows != View.Rows || Columns != View.Columns) {
    View.Rows = Rows;
    View.Columns = Columns;
    // All of it is cleared and drawn afresh.
    View.CellsKnown = false;
    View.CursorRow = -1;
    View.CursorColumn = -1;
  }
}

// Waits until the terminal takes output again, until Until and never past the limit of
// LimitTerminalWaits (looking at least once). False when the wait ends first or the
// terminal is gone.
bool WaitForRoom(Clock::time_point Until) {
  for (;;) {
    const Clock::time_point End =
        std::min(Until, Clock::time_point(Clock::duration(WaitsEndAt.load())));
    const Clock::duration Left = End - Clock::now();
    const auto Slice = std::clamp<Clock::duration>(Left, Clock::duration::zero(), WaitSlice);
    pollfd Room{Current.OutputFd, POLLOUT, 0};
    const int Ready = poll(
        &Room, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(Slice).count()));
    if (Ready > 0) {
      return (Room.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }
    if ((Ready < 0 && errno != EINTR) || Left <= Clock::duration::zero() ||
        TerminalRestoredFromSignal()) {
      return false;
    }
  }
}

// Writes the frame whole, waiting at most Patience for each part the terminal takes. False
// when the terminal took nothing for that long, is gone, or the display must stop first.
bool WriteFrame(Clock::duration Patience) {
  const char* Bytes = Current.Out.data();
  std::size_t Left = Current.Out.size();
  Clock::time_point Until = Clock::now() + Patience;
  int Interrupted = 0;
  while (Left > 0) {
    // Without a descriptor of its own, a write is begun only when the terminal takes some.
    if (TerminalRestoredFromSignal() || (Current.WritesWait && !WaitForRoom(Until))) {
      return false;
    }
    const ssize_t Written = write(Current.OutputFd, Bytes, Left);
    if (Written > 0) {
      Bytes += Written;
      Left -= static_cast<std::size_t>(Written);
      Until = Clock::now() + Patience;
      Interrupted = 0;
      continue;
    }
    const bool Retry = Written < 0 && ((errno == EINTR && ++Interrupted < MostInterruptedWrites) ||
                                       (errno == EAGAIN && WaitForRoom(Until)));
    if (!Retry) {
      return false;
    }
  }
  return true;
}

// Sends the frame; true when anything was sent. A terminal given up gets nothing more.
bool SendFrame() {
  const bool Send = !Current.Out.empty() && !Current.GivenUp;
  if (Send && !WriteFrame(GiveUpAfter)) {
    Current.GivenUp = true;
  }
  Current.Out.clear();
  return Send;
}

// The display's screen on the terminal: its own screen, typed keys not echoed. What this
// sends goes out with the next frame.
void EnterScreen() {
  Current.OnScreen = true;
  // At once: only echo changes, which alters no output already sent, and a terminal that
  // takes nothing would never let its output drain.
  if (Current.HaveMode) {
    tcsetattr(Current.OutputFd, TCSANOW, &Current.ProgramMode);
  }
  Current.Out += Current.Form.Capabilities.EnterScreen;
  Current.Out += Current.Form.Capabilities.EnableLines;
}

void LeaveScreen() {
  if (!Current.OnScreen) {
    return;
  }
  Current.OnScreen = false;
  AppendRestore(Current.Form, Current.View, Current.Out);
  if (Current.GivenUp) {
    // What the terminal takes at once, should it have come back meanwhile.
    WriteFrame(Clock::duration::zero());
    Current.Out.clear();
  } else {
    SendFrame();
  }
  if (Current.HaveMode) {
    tcsetattr(Current.OutputFd, TCSANOW, &Current.UserMode);
  }
}

}  // namespace

bool OpenPainter(int InputFd, int OutputFd, const std::string& Term) {
  Current = Painter{};
  TerminalCapabilities Capabilities;
  if (!ReadTerminalCapabilities(Term, OutputFd, Capabilities)) {
    close(InputFd);
    close(OutputFd);
    return false;
  }
  WaitsEndAt.store(Clock::time_point::max().time_since_epoch().count());
  Current.Open = true;
  Current.InputFd = InputFd;
  // Writes through an open file of the display's own never wait; the given one is shared.
  const int Own = OpenTerminalWithoutWaiting(OutputFd);
  Current.WritesWait = Own < 0;
  if (Own >= 0) {
    close(OutputFd);
    OutputFd = Own;
  }
  Current.OutputFd = OutputFd;
  Current.HaveMode = tcgetattr(OutputFd, &Current.UserMode) == 0;
  // Keys typed meanwhile are not echoed; they stay for whatever reads the terminal next.
  Current.ProgramMode = Current.UserMode;
  Current.ProgramMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  const bool Unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  MakeTerminalForm(Capabilities, DepthOfTerminal(Capabilities), Unicode, Current.Form);
  if (Current.HaveMode) {
    KeepTerminalForEmergency(OutputFd, Current.UserMode,
                             Capabilities.Plain + Capabilities.OriginalColours +
                                 Capabilities.ShowCursor + Capabilities.LeaveScreen);
  }
  EnterScreen();
  return true;
}

bool PaintFrame(std::uint32_t Bells) {
  if (!Current.Open) {
    return false;
  }
  FollowTerminalSize();
  if (PcRunning()) {
    ScreenImage Now;
    TakeScreenImage(Now);
    AppendFrame(Current.Form, Now, Current.View, Current.Out);
  }
  for (std::uint32_t Bell = 0; Bell < Bells; ++Bell) {
    const std::string& Sequence = Current.Form.Capabilities.Bell;
    Current.Out += Sequence.empty() ? std::string("\a") : Sequence;
  }
  return SendFrame();
}

void PausePainter() {
  if (Current.Open) {
    LeaveScreen();
  }
}

void ResumePainter() {
  // The user's programs drew on the terminal meanwhile: the next frame draws it all.
  if (Current.Open) {
    EnterScreen();
  }
}

void LimitTerminalWaits(std::chrono::steady_clock::time_point When) {
  WaitsEndAt.store(When.time_since_epoch().count());
}

void ClosePainter() {
  if (!Current.Open) {
    return;
  }
  LeaveScreen();
  if (Current.GivenUp) {
    KeepStandardErrorFromWaitingOn(Current.OutputFd);
  }
  ForgetTerminalForEmergency();
  close(Current.OutputFd);
  close(Current.InputFd);
  Current = Painter{};
}

}  // namespace host
