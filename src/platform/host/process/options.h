// The command line of kalmex: the one action its arguments ask for, read whole before
// anything is done, and the texts of --help and --version. Host-only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class CommandAction {
  Run,         // no argument: the whole run
  Help,        // -h, --help: the usage text on standard output
  Version,     // -V, --version: the name and version on standard output
  Drives,      // --drives: the drive table on standard output
  Forecast,    // --forecast: the drives' history and forecast on standard output
  UsageError,  // anything else: one line on standard error
};

struct CommandLine {
  CommandAction Action = CommandAction::Run;
  /// For UsageError: the line for standard error, without its line end, ending in a hint
  /// to --help; control bytes of the argument it names are shown as \xNN.
  std::string Error;
  /// For Drives: --all, every mount without a letter instead of those worth pinning.
  bool All = false;
  /// For Drives: --json, the table as one JSON document instead of text.
  bool Json = false;
};

/// The action of the arguments that follow the program's name. Every argument is read
/// before the action is chosen: one unknown option or operand anywhere makes a UsageError;
/// otherwise the first of --help, --version, --drives and --forecast wins, and none gives
/// Run. --all and --json only shape the answer of --drives: given without it (and without
/// --help or --version before them) they are a UsageError. "--" ends the options (an argument after
/// it is an operand); -h and -V may be joined as "-hV".
CommandLine ParseCommandLine(const std::vector<std::string_view>& Arguments);

/// The arguments of main after the program's name.
std::vector<std::string_view> ArgumentsOf(int Argc, const char* const* Argv);

/// The text of --help: the options, environment variables, files and exit statuses.
std::string UsageText();
/// The text of --version: "kalmex 1.05" and a line end.
std::string VersionLine();

}  // namespace host
