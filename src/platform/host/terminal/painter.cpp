// Drawing the emulated screen on the terminal: each frame is made in one buffer from the
// terminal's terminfo sequences and sent with one write.
#include "platform/host/terminal/painter.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

struct Painter {
  bool Open = false;
  int InputFd = -1;
  int OutputFd = -1;
  TerminalForm Form;
  TerminalView View;
  termios UserMode{};
  termios ProgramMode{};
  bool HaveMode = false;
  bool OnScreen = false;  // between EnterScreen and LeaveScreen
  std::string Out;        // the frame being made
};

Painter Current;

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

// Sends the frame with one write (more only if the terminal takes it in parts); true when
// anything was sent.
bool SendFrame() {
  const char* Bytes = Current.Out.data();
  std::size_t Left = Current.Out.size();
  const bool Any = Left > 0;
  while (Left > 0) {
    const ssize_t Written = write(Current.OutputFd, Bytes, Left);
    if (Written < 0 && errno == EINTR) {
      continue;
    }
    if (Written <= 0) {
      break;  // the terminal is gone: the run goes on without it
    }
    Bytes += Written;
    Left -= static_cast<std::size_t>(Written);
  }
  Current.Out.clear();
  return Any;
}

// The display's screen on the terminal: its own screen, typed keys not echoed. What this
// sends goes out with the next frame.
void EnterScreen() {
  Current.OnScreen = true;
  if (Current.HaveMode) {
    tcsetattr(Current.OutputFd, TCSADRAIN, &Current.ProgramMode);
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
  SendFrame();
  if (Current.HaveMode) {
    tcsetattr(Current.OutputFd, TCSADRAIN, &Current.UserMode);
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
  Current.Open = true;
  Current.InputFd = InputFd;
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

void ClosePainter() {
  if (!Current.Open) {
    return;
  }
  LeaveScreen();
  ForgetTerminalForEmergency();
  close(Current.OutputFd);
  close(Current.InputFd);
  Current = Painter{};
}

}  // namespace host
