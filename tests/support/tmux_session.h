// A program run inside tmux on a private server, for tests of what it shows on a real terminal:
// capture the pane (with or without escapes, or as cells), query pane state, signal the program.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

/// One cell of a captured pane. Colours are palette indices 0-255, -1 for the default.
struct PaneCell {
  char32_t Glyph = U' ';
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};

/// The cells of `capture-pane -p -e` output (UTF-8 text with SGR sequences), line by line.
std::vector<std::vector<PaneCell>> ParseCapturedPane(std::string_view Captured);

struct TmuxOptions {
  int Columns = 80;
  int Rows = 25;
  /// TERM inside the pane.
  std::string Term = "tmux-256color";
  /// Variables set for the program (besides TERM); LINES, COLUMNS and TMUX are removed.
  std::vector<std::pair<std::string, std::string>> Environment;
  /// The program's working folder; empty: the test's own.
  std::string WorkingDir;
};

/// While it lives, a detached tmux session runs one program under a small watcher that
/// records its pid and how it ended, then keeps the pane as the program left it (screen,
/// cursor, modes), with nothing written over it. The destructor kills the private server.
class TmuxSession {
 public:
  /// Starts Command (program and arguments, not passed through a shell).
  explicit TmuxSession(const std::vector<std::string>& Command, const TmuxOptions& Options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// True when the session started.
  bool Started() const { return Running; }

  /// The pane's text, lines ending in LF, trailing blanks kept; with SGR sequences on request.
  std::string Capture(bool WithEscapes = false) const;
  /// The pane as cells (glyph, colours, bold, blink, reverse).
  std::vector<std::vector<PaneCell>> CaptureCells() const;
  /// A tmux format expanded for the pane, e.g. "#{cursor_x}"; without the line end.
  std::string Query(const std::string& Format) const;

  bool AlternateScreenOn() const { return Query("#{alternate_on}") == "1"; }
  bool CursorShown() const { return Query("#{cursor_flag}") == "1"; }
  /// True when the pane's terminal echoes typed keys (its mode, as the program left it).
  bool Echoes() const;
  /// The pane's cursor, 0-based.
  int CursorRow() const;
  int CursorColumn() const;

  /// True once the program has ended.
  bool Ended() const;
  /// The ended program's exit status, or -1 (still running, or ended by a signal).
  int ExitStatus() const;
  /// The signal that ended the program, or 0.
  int ExitSignal() const;
  /// The program's process id, or -1 while it is not known yet.
  int ProgramPid() const;
  /// Sends a signal to the program; false when it could not be sent.
  bool SendSignal(int Signal) const;
  /// Types keys into the pane as tmux names them ("C-s"); false when tmux refused.
  bool SendKeys(const std::string& Keys) const;
  /// True while the program is stopped (its state in /proc is 'T').
  bool ProgramStopped() const;

  /// Waits (polling) until the pane shows Text somewhere, or the deadline passes.
  bool WaitForText(const std::string& Text,
                   std::chrono::milliseconds Deadline = std::chrono::seconds(30)) const;
  /// Waits until the program has ended, or the deadline passes.
  bool WaitForEnd(std::chrono::milliseconds Deadline = std::chrono::seconds(30)) const;

  /// Polls Condition every few milliseconds until it holds or Deadline passes.
  static bool WaitUntil(const std::function<bool()>& Condition,
                        std::chrono::milliseconds Deadline = std::chrono::seconds(30));

 private:
  /// Runs tmux on the private server; its standard output, and its exit status if asked.
  std::string Tmux(const std::vector<std::string>& Arguments, int* Status = nullptr) const;

  std::string Socket;
  /// A folder of the session's own for the watcher's pid and status files.
  std::string Folder;
  bool Running = false;
};

}  // namespace test_support
