// The display of whole runs of kalmex on the sample board, on a pseudo-terminal
// (xterm-256color, UTF-8), each figure beside its reference from the same run:
// - exec to the first complete frame, beside a minimal ncurses program that paints one
//   80 x 25 screen (bench/reference/first_screen.cpp);
// - write(2) calls of the whole run (from /proc/PID/io), beside the frames it sent;
// - processor time, beside the run's wall time;
// - bytes sent after the first frame, beside the fewest bytes for the cells that change,
//   on terminals of 80 x 25 and 200 x 60 (the terminal's screens read back with libvterm).
// A frame is a burst of output: frames lie at least a frame period (16.7 ms) apart.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ratio.h"
#include "support/temp_dir.h"
#include "support/xterm_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Output that follows other output this closely belongs to the same frame.
constexpr double BurstGapMs = 4;

struct Burst {
  double EndMs = 0;  // when its last byte arrived, from just before the exec
  std::string Bytes;
};

struct PtyRun {
  std::vector<Burst> Bursts;
  double WallMs = 0;
  double CpuMs = 0;
  long long Writes = -1;  // write(2) and its kin, from /proc/PID/io
  int Status = -1;
};

double MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

long long WriteCallsOf(pid_t Child) {
  std::ifstream Io("/proc/" + std::to_string(Child) + "/io");
  std::string Name;
  long long Value = 0;
  while (Io >> Name >> Value) {
    if (Name == "syscw:") {
      return Value;
    }
  }
  return -1;
}

// Runs Command on a new pseudo-terminal of the size, in Folder, with Environment only; with
// StopAfterFirstFrame, a SIGTERM ends it once its first frame is out.
PtyRun RunOnPty(const std::vector<std::string>& Command,
                const std::vector<std::string>& Environment, const std::string& Folder, int Rows,
                int Columns, bool StopAfterFirstFrame) {
  PtyRun Run;
  // The words as execve takes them, each list ending in a null pointer.
  const auto Pointers = [](const std::vector<std::string>& Words) {
    std::vector<char*> List;
    List.reserve(Words.size() + 1);
    for (const std::string& Word : Words) {
      List.push_back(const_cast<char*>(Word.c_str()));
    }
    List.push_back(nullptr);
    return List;
  };
  std::vector<char*> Arguments = Pointers(Command);
  std::vector<char*> Variables = Pointers(Environment);
  winsize Size{};
  Size.ws_row = static_cast<unsigned short>(Rows);
  Size.ws_col = static_cast<unsigned short>(Columns);
  int Master = -1;
  int Slave = -1;
  if (openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) {
    return Run;
  }
  // Spawned, not forked: the child's processor time is its own, with no copy of this
  // process's memory map to make and drop. In a session of its own, the terminal it opens
  // becomes its controlling terminal.
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
  posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, ptsname(Master), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&Actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&Actions, STDIN_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Master);
  posix_spawn_file_actions_addclose(&Actions, Slave);
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID);
  const auto Start = Clock::now();
  pid_t Child = -1;
  const int Spawned =
      posix_spawn(&Child, Arguments[0], &Actions, &Attributes, Arguments.data(), Variables.data());
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  close(Slave);
  if (Spawned != 0) {
    close(Master);
    return Run;
  }
  bool Stopped = false;
  char Buffer[1 << 16];
  for (;;) {
    // Waits in steps of a millisecond only while a frame's end is to be noticed.
    pollfd Poll{Master, POLLIN, 0};
    const int Ready = poll(&Poll, 1, StopAfterFirstFrame && !Stopped ? 1 : -1);
    const double Now = MillisecondsSince(Start);
    if (Ready == 0) {
      if (StopAfterFirstFrame && !Stopped && !Run.Bursts.empty() &&
          Now - Run.Bursts.front().EndMs > BurstGapMs) {
        kill(Child, SIGTERM);
        Stopped = true;
      }
      continue;
    }
    const ssize_t Got = read(Master, Buffer, sizeof Buffer);
    if (Got <= 0) {
      break;  // the program and its terminal are gone
    }
    if (Run.Bursts.empty() || Now - Run.Bursts.back().EndMs > BurstGapMs) {
      Run.Bursts.emplace_back();
    }
    Run.Bursts.back().EndMs = Now;
    Run.Bursts.back().Bytes.append(Buffer, static_cast<std::size_t>(Got));
  }
  siginfo_t Info{};
  waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOWAIT);
  Run.WallMs = MillisecondsSince(Start);
  Run.Writes = WriteCallsOf(Child);
  rusage Usage{};
  int Status = 0;
  wait4(Child, &Status, 0, &Usage);
  Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  const auto Ms = [](const timeval& Time) { return Time.tv_sec * 1e3 + Time.tv_usec / 1e3; };
  Run.CpuMs = Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
  close(Master);
  return Run;
}

// A scratch copy of the sample board and the environment that runs kalmex on it.
struct SampleBoard {
  test_support::TempDir Folder;
  std::vector<std::string> Environment;

  SampleBoard() {
    const std::string Copy =
        "cp -R '" KALMEX_SOURCE_DIR "/examples/board/.' '" + Folder.Path() + "'";
    if (std::system(Copy.c_str()) != 0) {
      std::fprintf(stderr, "display bench: cannot copy the sample board\n");
    }
    Environment = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "GTPATH=GT",
                   "KALMEX_DRIVES=C=" + Folder.Path() + ",geometry=512:64:65535:1000"};
  }
};

std::vector<std::string> ReferenceEnvironment() {
  return {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values.empty() ? 0 : Values[Values.size() / 2];
}

// The terminal's screens after each burst, read back by libvterm.
class TerminalScreens {
 public:
  TerminalScreens(int Rows, int Columns)
      : Emulator(vterm_new(Rows, Columns)), Screen(vterm_obtain_screen(Emulator)) {
    vterm_set_utf8(Emulator, 1);
    vterm_screen_enable_altscreen(Screen, 1);
    Callbacks.settermprop = [](VTermProp Prop, VTermValue* Value, void* User) {
      auto* Self = static_cast<TerminalScreens*>(User);
      if (Prop == VTERM_PROP_CURSORVISIBLE) {
        Self->CursorShown = Value->boolean != 0;
      } else if (Prop == VTERM_PROP_ALTSCREEN) {
        Self->AltScreen = Value->boolean != 0;
      }
      return 1;
    };
    vterm_screen_set_callbacks(Screen, &Callbacks, this);
    vterm_screen_reset(Screen, 1);
  }
  ~TerminalScreens() { vterm_free(Emulator); }
  TerminalScreens(const TerminalScreens&) = delete;
  TerminalScreens& operator=(const TerminalScreens&) = delete;

  void Feed(const std::string& Bytes) { vterm_input_write(Emulator, Bytes.data(), Bytes.size()); }

  // What the next character would be drawn in.
  test_support::PaneCell PenNow() const {
    VTermState* State = vterm_obtain_state(Emulator);
    VTermValue Value{};
    test_support::PaneCell Pen;
    vterm_state_get_penattr(State, VTERM_ATTR_BOLD, &Value);
    Pen.Bold = Value.boolean != 0;
    vterm_state_get_penattr(State, VTERM_ATTR_BLINK, &Value);
    Pen.Blink = Value.boolean != 0;
    vterm_state_get_penattr(State, VTERM_ATTR_REVERSE, &Value);
    Pen.Reverse = Value.boolean != 0;
    vterm_state_get_penattr(State, VTERM_ATTR_FOREGROUND, &Value);
    Pen.Foreground = ColourOf(Value.color, true);
    vterm_state_get_penattr(State, VTERM_ATTR_BACKGROUND, &Value);
    Pen.Background = ColourOf(Value.color, false);
    return Pen;
  }

  test_support::XtermScreen Now() const {
    test_support::XtermScreen Shown;
    vterm_get_size(Emulator, &Shown.Rows, &Shown.Columns);
    for (int Row = 0; Row < Shown.Rows; ++Row) {
      for (int Column = 0; Column < Shown.Columns; ++Column) {
        VTermScreenCell Cell{};
        vterm_screen_get_cell(Screen, VTermPos{Row, Column}, &Cell);
        test_support::PaneCell Out;
        Out.Glyph = Cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(Cell.chars[0]);
        Out.Foreground = ColourOf(Cell.fg, true);
        Out.Background = ColourOf(Cell.bg, false);
        Out.Bold = Cell.attrs.bold != 0;
        Out.Blink = Cell.attrs.blink != 0;
        Out.Reverse = Cell.attrs.reverse != 0;
        Shown.Cells.push_back(Out);
      }
    }
    VTermPos Cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(Emulator), &Cursor);
    Shown.CursorRow = Cursor.row;
    Shown.CursorColumn = Cursor.col;
    Shown.CursorShown = CursorShown;
    return Shown;
  }

 private:
  static int ColourOf(const VTermColor& Colour, bool Foreground) {
    if (Foreground ? VTERM_COLOR_IS_DEFAULT_FG(&Colour) : VTERM_COLOR_IS_DEFAULT_BG(&Colour)) {
      return -1;
    }
    return VTERM_COLOR_IS_INDEXED(&Colour) ? Colour.indexed.idx : -2;
  }

  VTerm* Emulator;
  VTermScreen* Screen;
  VTermScreenCallbacks Callbacks{};
  bool CursorShown = true;
  bool AltScreen = false;
};

// Bytes of the frames between the first (with the clear) and the last (with the terminal's
// restore), and the fewest bytes the changes of the screen between them need.
void CountFrameBytes(const PtyRun& Run, int Rows, int Columns, double& Sent, double& Fewest) {
  TerminalScreens Terminal(Rows, Columns);
  test_support::XtermPen Pen;
  Sent = 0;
  Fewest = 0;
  if (Run.Bursts.size() < 3) {
    return;
  }
  Terminal.Feed(Run.Bursts.front().Bytes);
  test_support::XtermScreen Before = Terminal.Now();
  Pen.Look = Terminal.PenNow();
  for (std::size_t Index = 1; Index + 1 < Run.Bursts.size(); ++Index) {
    Terminal.Feed(Run.Bursts[Index].Bytes);
    const test_support::XtermScreen After = Terminal.Now();
    Sent += static_cast<double>(Run.Bursts[Index].Bytes.size());
    Fewest += static_cast<double>(test_support::XtermLowerBound(Before, After, Pen));
    Before = After;
  }
}

// Exec to the first complete frame: kalmex (stopped once the frame is out) and the minimal
// ncurses program, in turns.
void BM_DisplayFirstFrameBesideNcurses(benchmark::State& State) {
  SampleBoard Board;
  std::vector<double> Kalmex;
  std::vector<double> Reference;
  for (auto _ : State) {
    const PtyRun Run =
        RunOnPty({KALMEX_BINARY}, Board.Environment, Board.Folder.Path(), 25, 80, true);
    const PtyRun Minimal =
        RunOnPty({KALMEX_FIRST_SCREEN}, ReferenceEnvironment(), Board.Folder.Path(), 25, 80, false);
    if (Run.Bursts.empty() || Minimal.Bursts.empty()) {
      State.SkipWithError("no frame arrived");
      return;
    }
    Kalmex.push_back(Run.Bursts.front().EndMs);
    Reference.push_back(Minimal.Bursts.front().EndMs);
  }
  bench::ReportRatio(State, "kalmex_ms", Median(Kalmex), "ncurses_ms", Median(Reference));
}
BENCHMARK(BM_DisplayFirstFrameBesideNcurses)->Iterations(9)->Unit(benchmark::kMillisecond);

// One whole run on a terminal of Rows x Columns: writes beside frames, processor time
// beside wall time, bytes beside the fewest.
void BM_DisplayWholeRun(benchmark::State& State) {
  const auto Rows = static_cast<int>(State.range(0));
  const auto Columns = static_cast<int>(State.range(1));
  for (auto _ : State) {
    SampleBoard Board;
    const PtyRun Run =
        RunOnPty({KALMEX_BINARY}, Board.Environment, Board.Folder.Path(), Rows, Columns, false);
    if (Run.Status != 0) {
      State.SkipWithError("the run failed");
      return;
    }
    const auto Frames = static_cast<double>(Run.Bursts.size());
    State.counters["writes"] = static_cast<double>(Run.Writes);
    State.counters["frames"] = Frames;
    State.counters["writes_beyond_frames"] = static_cast<double>(Run.Writes) - Frames;
    State.counters["cpu_ms"] = Run.CpuMs;
    State.counters["wall_ms"] = Run.WallMs;
    State.counters["cpu_percent"] = Run.CpuMs / Run.WallMs * 100;
    double Sent = 0;
    double Fewest = 0;
    CountFrameBytes(Run, Rows, Columns, Sent, Fewest);
    bench::ReportRatio(State, "bytes", Sent, "fewest_bytes", Fewest, "bytes_ratio");
  }
}
BENCHMARK(BM_DisplayWholeRun)
    ->Args({25, 80})
    ->Args({60, 200})
    ->ArgNames({"rows", "columns"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
