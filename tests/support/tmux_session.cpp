// Running a program in tmux for tests, and reading its captured pane back as cells.
#include "support/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace test_support {

namespace {

// Runs a program in a private tmux server and tells what its pane shows and how it ended. The
// constructor makes a folder, builds one sh command line around the Perl watcher and hands it to
// tmux. From then on answers come by two routes: screen, cursor and key requests go through Tmux
// and RunProgram, while the pid and the ending are read from files that the watcher puts in the
// folder. ParseCapturedPane needs no session and turns captured text into cells, with Sgr holding
// the current look.
constexpr const char* SessionName = "kalmex";

// The watcher: runs the program (arguments after the two file names), writes its pid, waits
// for it, writes "exit N" or "signal N", then sleeps so that the pane stays as it was. Like
// a shell with job control, it runs the program as a process group of its own in the
// terminal's foreground, so that a stop signal stops it as it would from a shell.
constexpr const char* Watcher = R"(
use POSIX ();
my ($status, $pidfile) = splice(@ARGV, 0, 2);
my $pid = fork();
exit 126 unless defined $pid;
if ($pid == 0) {
  setpgrp(0, 0);
  $SIG{TTOU} = 'IGNORE'; POSIX::tcsetpgrp(0, $$); $SIG{TTOU} = 'DEFAULT';
  exec { $ARGV[0] } @ARGV; exit 127;
}
setpgrp($pid, $pid);
open(my $p, '>', "$pidfile.new") or exit 126; print $p $pid; close $p;
rename("$pidfile.new", $pidfile);
waitpid($pid, 0);
my $w = $?;
open(my $s, '>', "$status.new") or exit 126;
print $s (($w & 127) ? "signal " . ($w & 127) : "exit " . ($w >> 8)); close $s;
rename("$status.new", $status);
sleep 3600 while 1;
)";

// Makes one read, so at most 256 bytes come back. A file that cannot be opened gives an empty
// string, which the callers take as nothing recorded yet. The watcher renames its files into place
// after closing them, so a half-written pid or status is not seen here.
std::string ReadSmallFile(const std::string& Path) {
  std::string Out;
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    return Out;
  }
  char Buffer[256];
  const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
  if (Got > 0) {
    Out.assign(Buffer, static_cast<std::size_t>(Got));
  }
  close(Fd);
  return Out;
}

// A word quoted for sh.
std::string Quoted(const std::string& Word) {
  std::string Out = "'";
  for (const char Char : Word) {
    if (Char == '\'') {
      Out += "'\\''";
    } else {
      Out += Char;
    }
  }
  return Out + "'";
}

// The whole text must be a number: "12" gives 12, "12x" gives Otherwise. Empty text needs its own
// check, because strtol would stop at once on the terminating zero and yield 0.
int ToInt(const std::string& Text, int Otherwise) {
  if (Text.empty()) {
    return Otherwise;
  }
  char* End = nullptr;
  const long Value = std::strtol(Text.c_str(), &End, 10);
  return *End == '\0' ? static_cast<int>(Value) : Otherwise;
}

// Runs a program with its standard output read back; standard error goes nowhere.
std::string RunProgram(const std::vector<std::string>& Arguments, int* Status) {
  // Set first, so that a failed pipe, a failed spawn and an end by signal all leave -1.
  if (Status != nullptr) {
    *Status = -1;
  }
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    return {};
  }
  std::vector<char*> Argv;
  Argv.reserve(Arguments.size() + 1);
  for (const std::string& Argument : Arguments) {
    Argv.push_back(const_cast<char*>(Argument.c_str()));
  }
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Child = -1;
  const int Spawned = posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // The parent's write end must go before the loop below, or read would never report end of file.
  close(Pipe[1]);
  std::string Out;
  char Buffer[4096];
  while (Spawned == 0) {
    const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    if (Got <= 0) {
      break;
    }
    Out.append(Buffer, static_cast<std::size_t>(Got));
  }
  close(Pipe[0]);
  if (Spawned != 0) {
    return Out;
  }
  int WaitStatus = 0;
  // Waits only after the output is drained: a child with more output than the pipe holds would
  // otherwise block while the parent waits for it.
  while (waitpid(Child, &WaitStatus, 0) < 0 && errno == EINTR) {
  }
  if (Status != nullptr && WIFEXITED(WaitStatus)) {
    *Status = WEXITSTATUS(WaitStatus);
  }
  return Out;
}

// The look given to the glyphs that follow. A sequence changes only what it names, so Pen must
// live on from one to the next, across line ends too; codes without a branch here are passed over.
struct Sgr {
  PaneCell Pen;

  // Applies the parameters of one ESC [ ... m sequence.
  void Apply(const std::vector<int>& Parameters) {
    if (Parameters.empty()) {
      Pen = PaneCell{};
      return;
    }
    for (std::size_t At = 0; At < Parameters.size(); ++At) {
      const int Code = Parameters[At];
      if (Code == 0) {
        Pen = PaneCell{};
      } else if (Code == 1) {
        Pen.Bold = true;
      } else if (Code == 22) {
        Pen.Bold = false;
      } else if (Code == 5) {
        Pen.Blink = true;
      } else if (Code == 25) {
        Pen.Blink = false;
      } else if (Code == 7) {
        Pen.Reverse = true;
      } else if (Code == 27) {
        Pen.Reverse = false;
      } else if (Code >= 30 && Code <= 37) {
        Pen.Foreground = Code - 30;
      } else if (Code >= 90 && Code <= 97) {
        Pen.Foreground = Code - 90 + 8;
      } else if (Code == 39) {
        Pen.Foreground = -1;
      } else if (Code >= 40 && Code <= 47) {
        Pen.Background = Code - 40;
      } else if (Code >= 100 && Code <= 107) {
        Pen.Background = Code - 100 + 8;
      } else if (Code == 49) {
        Pen.Background = -1;
      } else if (Code == 38 || Code == 48) {
        int& Target = Code == 38 ? Pen.Foreground : Pen.Background;
        // 38;5;208 sets the foreground to 208 and steps over two parameters, so that the 5 is not
        // then taken for blink. The length checks keep a cut-off sequence from reading past the
        // end.
        if (At + 2 < Parameters.size() && Parameters[At + 1] == 5) {
          Target = Parameters[At + 2];
          At += 2;
        } else if (At + 4 < Parameters.size() && Parameters[At + 1] == 2) {
          Target = -2;  // a direct colour: not a palette index
          At += 4;
        }
      }
    }
  }
};

}  // namespace

std::vector<std::vector<PaneCell>> ParseCapturedPane(std::string_view Captured) {
  std::vector<std::vector<PaneCell>> Lines(1);
  Sgr State;
  std::size_t At = 0;
  while (At < Captured.size()) {
    const auto Byte = static_cast<unsigned char>(Captured[At]);
    if (Byte == 0x1B && At + 1 < Captured.size() && Captured[At + 1] == '[') {
      std::size_t End = At + 2;
      // A sequence ends at its first byte from 0x40 to 0x7E. Only those ending in m have an
      // effect; others are skipped whole.
      while (End < Captured.size() && !(Captured[End] >= 0x40 && Captured[End] <= 0x7E)) {
        ++End;
      }
      if (End < Captured.size() && Captured[End] == 'm') {
        std::vector<int> Parameters;
        // -1 means no digit yet, so an empty parameter counts as 0: "1;31" gives 1 and 31, "1;"
        // gives 1 and 0, and nothing at all gives an empty list, which Apply takes as a reset.
        int Value = -1;
        for (std::size_t Index = At + 2; Index < End; ++Index) {
          const char Char = Captured[Index];
          if (Char >= '0' && Char <= '9') {
            Value = (Value < 0 ? 0 : Value * 10) + (Char - '0');
          } else {
            Parameters.push_back(Value < 0 ? 0 : Value);
            Value = -1;
          }
        }
        if (Value >= 0 || !Parameters.empty()) {
          Parameters.push_back(Value < 0 ? 0 : Value);
        }
        State.Apply(Parameters);
      }
      At = End + 1;
      continue;
    }
    if (Byte == 0x1B) {
      // Another escape (a character set choice): skip it and its final byte.
      At +=
          At + 2 < Captured.size() && (Captured[At + 1] == '(' || Captured[At + 1] == ')') ? 3 : 2;
      continue;
    }
    if (Byte == '\n') {
      Lines.emplace_back();
      ++At;
      continue;
    }
    // One UTF-8 sequence.
    char32_t Glyph = Byte;
    // The lead byte gives the number of bytes to follow and the top bits of the glyph. E2 94 80
    // starts as 2, becomes 0x94 and ends as 0x2500.
    int Continuation = 0;
    if (Byte >= 0xF0) {
      Glyph = Byte & 0x07;
      Continuation = 3;
    } else if (Byte >= 0xE0) {
      Glyph = Byte & 0x0F;
      Continuation = 2;
    } else if (Byte >= 0xC0) {
      Glyph = Byte & 0x1F;
      Continuation = 1;
    }
    ++At;
    for (; Continuation > 0 && At < Captured.size(); --Continuation, ++At) {
      Glyph = (Glyph << 6) | (static_cast<unsigned char>(Captured[At]) & 0x3F);
    }
    PaneCell Cell = State.Pen;
    Cell.Glyph = Glyph;
    Lines.back().push_back(Cell);
  }
  // The last LF opens a line that gets no cells; dropping it makes "a\nb\n" two lines, and empty
  // input none.
  if (Lines.back().empty()) {
    Lines.pop_back();
  }
  return Lines;
}

TmuxSession::TmuxSession(const std::vector<std::string>& Command, const TmuxOptions& Options) {
  static std::atomic<int> Sessions{0};
  Socket = "kalmex-test-" + std::to_string(getpid()) + "-" + std::to_string(Sessions++);
  const char* Temp = std::getenv("TMPDIR");
  std::string Template =
      std::string(Temp != nullptr && *Temp != '\0' ? Temp : "/tmp") + "/kalmex-tmux-XXXXXX";
  if (mkdtemp(Template.data()) == nullptr) {
    return;
  }
  Folder = Template;
  std::string Shell = "exec env -u LINES -u COLUMNS -u TMUX " + Quoted("TERM=" + Options.Term);
  for (const auto& [Name, Value] : Options.Environment) {
    Shell += ' ';
    std::string Assignment = Name;
    Assignment += '=';
    Assignment += Value;
    Shell += Quoted(Assignment);
  }
  Shell += " perl -e ";
  Shell += Quoted(Watcher);
  // The order must match the watcher, which takes the status file first and the pid file second,
  // before the program's own words.
  for (const char* File : {"/status", "/pid"}) {
    Shell += ' ';
    Shell += Quoted(Folder + File);
  }
  for (const std::string& Word : Command) {
    Shell += ' ';
    Shell += Quoted(Word);
  }
  std::vector<std::string> Arguments = {"new-session", "-d",
                                        "-s",          SessionName,
                                        "-x",          std::to_string(Options.Columns),
                                        "-y",          std::to_string(Options.Rows)};
  if (!Options.WorkingDir.empty()) {
    Arguments.insert(Arguments.end(), {"-c", Options.WorkingDir});
  }
  Arguments.push_back(Shell);
  int Status = -1;
  Tmux(Arguments, &Status);
  // Success means that tmux made the session, not that the program is running yet; SendSignal
  // therefore waits for the pid.
  Running = Status == 0;
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
  if (!Folder.empty()) {
    // The .new names are left over if the watcher was killed before a rename; rmdir needs an empty
    // folder.
    for (const char* Name : {"/status", "/status.new", "/pid", "/pid.new"}) {
      unlink((Folder + Name).c_str());
    }
    rmdir(Folder.c_str());
  }
}

std::string TmuxSession::Tmux(const std::vector<std::string>& Arguments, int* Status) const {
  // No configuration file is read and the socket is the session's own, so a user's settings and
  // running tmux server do not affect the tests.
  std::vector<std::string> Full = {"tmux", "-u", "-f", "/dev/null", "-L", Socket};
  Full.insert(Full.end(), Arguments.begin(), Arguments.end());
  return RunProgram(Full, Status);
}

std::string TmuxSession::Capture(bool WithEscapes) const {
  std::vector<std::string> Arguments = {"capture-pane", "-p", "-N", "-t", SessionName};
  if (WithEscapes) {
    Arguments.emplace_back("-e");
  }
  return Tmux(Arguments);
}

std::vector<std::vector<PaneCell>> TmuxSession::CaptureCells() const {
  return ParseCapturedPane(Capture(true));
}

std::string TmuxSession::Query(const std::string& Format) const {
  std::string Out = Tmux({"display-message", "-p", "-t", SessionName, Format});
  while (!Out.empty() && (Out.back() == '\n' || Out.back() == '\r')) {
    Out.pop_back();
  }
  return Out;
}

bool TmuxSession::Echoes() const {
  // Asks the terminal device itself for its mode. O_NOCTTY keeps it from becoming the test's
  // controlling terminal. If tmux gives no path, open fails and the answer is false.
  const int Fd = open(Query("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios Mode{};
  const bool Echoing = Fd >= 0 && tcgetattr(Fd, &Mode) == 0 && (Mode.c_lflag & ECHO) != 0;
  if (Fd >= 0) {
    close(Fd);
  }
  return Echoing;
}

int TmuxSession::CursorRow() const {
  return ToInt(Query("#{cursor_y}"), -1);
}
int TmuxSession::CursorColumn() const {
  return ToInt(Query("#{cursor_x}"), -1);
}

bool TmuxSession::Ended() const {
  return !ReadSmallFile(Folder + "/status").empty();
}

int TmuxSession::ExitStatus() const {
  const std::string Status = ReadSmallFile(Folder + "/status");
  // rfind from position 0 tests the start only; "exit 3" gives 3 and "signal 9" gives -1.
  return Status.rfind("exit ", 0) == 0 ? ToInt(Status.substr(5), -1) : -1;
}

int TmuxSession::ExitSignal() const {
  const std::string Status = ReadSmallFile(Folder + "/status");
  return Status.rfind("signal ", 0) == 0 ? ToInt(Status.substr(7), 0) : 0;
}

int TmuxSession::ProgramPid() const {
  return ToInt(ReadSmallFile(Folder + "/pid"), -1);
}

bool TmuxSession::SendSignal(int Signal) const {
  if (!Running || !WaitUntil([&] { return ProgramPid() > 0; })) {
    return false;
  }
  // Ended comes before kill, since by then the watcher has collected the program and its pid could
  // belong to another process.
  return !Ended() && kill(ProgramPid(), Signal) == 0;
}

bool TmuxSession::SendKeys(const std::string& Keys) const {
  int Status = -1;
  Tmux({"send-keys", "-t", SessionName, Keys}, &Status);
  return Status == 0;
}

bool TmuxSession::ProgramStopped() const {
  // The state letter follows the name in parentheses, which may itself hold blanks.
  const std::string Stat = ReadSmallFile("/proc/" + std::to_string(ProgramPid()) + "/stat");
  const std::size_t AfterName = Stat.rfind(')');
  // A line such as "42 (a) b) T 1" is matched from its last parenthesis. With no pid known, the
  // path does not exist and the result is false.
  return AfterName != std::string::npos && Stat.compare(AfterName, 4, ") T ") == 0;
}

bool TmuxSession::WaitForText(const std::string& Text, std::chrono::milliseconds Deadline) const {
  return WaitUntil([&] { return Capture().find(Text) != std::string::npos; }, Deadline);
}

bool TmuxSession::WaitForEnd(std::chrono::milliseconds Deadline) const {
  return WaitUntil([&] { return Ended(); }, Deadline);
}

bool TmuxSession::WaitUntil(const std::function<bool()>& Condition,
                            std::chrono::milliseconds Deadline) {
  const auto Until = std::chrono::steady_clock::now() + Deadline;
  for (;;) {
    // Tested before the deadline, so the condition is tried at least once even with a deadline of
    // zero, and once more after the last sleep.
    if (Condition()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= Until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace test_support
