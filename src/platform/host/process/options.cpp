// The command line: every argument read before the action is chosen, and the help and
// version texts.
#include "platform/host/process/options.h"

#include <utility>

#include "platform/host/dosapi/services.h"
#include "platform/system.h"

namespace host {

namespace {

constexpr std::string_view HelpHint = "; try 'kalmex --help'";

// A usage error: the problem, the argument it concerns in quotes, and the hint to --help.
CommandLine UsageError(std::string_view Problem, std::string_view Argument,
                       std::string_view After = {}) {
  // Builds lines such as "kalmex: unknown option '--foo'; try 'kalmex --help'". After goes between
  // the closing quote and the hint, as in "option '--help' takes no value". The argument is made
  // printable because it may hold any byte.
  std::string Line = "kalmex: ";
  Line += Problem;
  Line += " '";
  Line += PrintableText(Argument);
  Line += '\'';
  Line += After;
  Line += HelpHint;
  return CommandLine{CommandAction::UsageError, std::move(Line)};
}

// The options that shape the answer of another one rather than choose an action.
bool IsModifier(std::string_view Name) {
  return Name == "--all" || Name == "--json";
}

// The action of one long option ("--help"), or a usage error naming it. A modifier gives Run,
// the action of no option.
CommandLine LongOption(std::string_view Argument) {
  // Without an equals sign Equals is npos, and substr then takes the whole argument as the name.
  const std::size_t Equals = Argument.find('=');
  const std::string_view Name = Argument.substr(0, Equals);
  CommandAction Action = CommandAction::UsageError;
  if (IsModifier(Name)) {
    // Run only says that no action was chosen; ParseCommandLine recognises the modifier by its
    // name and does not use this value.
    Action = CommandAction::Run;
  } else if (Name == "--help") {
    Action = CommandAction::Help;
  } else if (Name == "--version") {
    Action = CommandAction::Version;
  } else if (Name == "--drives") {
    Action = CommandAction::Drives;
  } else if (Name == "--forecast") {
    Action = CommandAction::Forecast;
  } else {
    // An unknown name is reported before its value is looked at: "--foo=1" is an unknown option
    // '--foo', not an option that takes no value.
    return UsageError("unknown option", Name);
  }
  // An equals sign is enough to be refused, even with nothing after it, as in "--help=". This
  // holds for the modifiers too.
  if (Equals != std::string_view::npos) {
    return UsageError("option", Name, " takes no value");
  }
  return CommandLine{Action, {}};
}

// The action of a cluster of short options ("-h", "-hV"): the first one's, once every
// letter is known.
CommandLine ShortOptions(std::string_view Argument) {
  // Run stands for "none yet" and is replaced by the first letter's action, so "-hV" asks for help
  // and "-Vh" for the version.
  CommandAction First = CommandAction::Run;
  for (const char Letter : Argument.substr(1)) {
    CommandAction Action = CommandAction::Run;
    if (Letter == 'h') {
      Action = CommandAction::Help;
    } else if (Letter == 'V') {
      Action = CommandAction::Version;
    } else {
      // Leaves at once, even after a good letter: "-hx" is an error and prints no help.
      return UsageError("unknown option", std::string{'-', Letter});
    }
    if (First == CommandAction::Run) {
      First = Action;
    }
  }
  return CommandLine{First, {}};
}

}  // namespace

// Reads every argument before it decides, so a fault anywhere on the line wins over an action
// chosen earlier: "--help --foo" is a usage error. Of several faulty arguments, the first is the
// one reported.
CommandLine ParseCommandLine(const std::vector<std::string_view>& Arguments) {
  CommandLine Chosen;
  std::string_view Modifier;  // the first --all or --json, for the error when nothing takes it
  bool All = false;
  bool Json = false;
  bool OptionsEnded = false;
  for (const std::string_view Argument : Arguments) {
    // Only the first "--" ends the options; a second one fails the next test as an operand.
    if (!OptionsEnded && Argument == "--") {
      OptionsEnded = true;
      continue;
    }
    // An empty argument and a lone "-" are operands as well. The size is tested before any
    // character is read, which also makes sure that Argument[1] exists below and that a short
    // cluster has at least one letter.
    if (OptionsEnded || Argument.size() < 2 || Argument[0] != '-') {
      return UsageError("unexpected operand", Argument, " (kalmex takes none)");
    }
    CommandLine This = Argument[1] == '-' ? LongOption(Argument) : ShortOptions(Argument);
    if (This.Action == CommandAction::UsageError) {
      return This;
    }
    const std::string_view Name = Argument.substr(0, Argument.find('='));
    if (IsModifier(Name)) {
      // A view into the argument itself, so the strings behind Arguments must last until the error
      // text is made.
      Modifier = Modifier.empty() ? Name : Modifier;
      All = All || Name == "--all";
      Json = Json || Name == "--json";
    } else if (Chosen.Action == CommandAction::Run) {
      // The first action wins and later ones are only checked: "--drives --help" prints the
      // drives.
      Chosen = std::move(This);
    }
  }
  // The modifiers are applied only after the loop, so they may stand before or after the option
  // they shape: "--json --drives" equals "--drives --json".
  if (Chosen.Action == CommandAction::Drives) {
    Chosen.All = All;
    Chosen.Json = Json;
  } else if (Chosen.Action == CommandAction::Run && !Modifier.empty()) {
    // Reached only when no action was chosen, as with "--all" alone. Next to another action, as in
    // "--help --json", the modifier has no effect and is no error.
    return UsageError("option", Modifier, " goes with --drives");
  }
  return Chosen;
}

std::vector<std::string_view> ArgumentsOf(int Argc, const char* const* Argv) {
  std::vector<std::string_view> Arguments;
  // Starts at 1 to leave out the program's name. The views point into Argv and copy nothing, so
  // Argv must outlive them.
  for (int Index = 1; Index < Argc; ++Index) {
    Arguments.emplace_back(Argv[Index]);
  }
  return Arguments;
}

std::string UsageText() {
  // A raw string: backslashes, as in C:\GT, and quotes stand as they will be printed. The text
  // starts right after the opening parenthesis, so no blank line comes first, and it must not
  // contain a closing parenthesis followed by a double quote, which would end it.
  return R"(Usage: kalmex [OPTION]
Surveys the drives C to Z, writes a disk usage report and posts it as a message to the
sysop of the GT board whose home folder GTPATH names. Without an option it does the
whole run and reads no input; it writes nothing to standard output.

Options:
  -h, --help     print this help and exit
  -V, --version  print the name and version and exit
      --drives   print the drive table and exit: each drive's figures, the mounts
                 without a letter worth pinning, and a KALMEX_DRIVES line to paste
      --all      with --drives: every mount without a letter, pseudo ones included
      --json     with --drives: the same as one JSON document (see kalmex(1))
      --forecast print each drive's history samples, rate and days until full, and exit
An option never posts a message.

Environment:
  GTPATH         the board's home folder: a DOS path through the drive table (C:\GT)
                 or a folder of this machine (/srv/bbs/GT); required
  KALMEX_DRIVES  the drive table, e.g. 'C=/srv/bbs;D=/srv/files,cdrom'; an entry
                 'auto' gives the letters left free to the other mounts; when it is
                 not set, C: is the file system of / and D:, E:, ... the other mounts.
                 Recommended: KALMEX_DRIVES='C=/srv/bbs;auto' (the board's disk as C:)
  KALMEX_HISTORY off: keep no drive history and make no forecast
  KALMEX_WARN_DAYS
                 days before full that mark a drive and warn on standard error (14;
                 0 turns the marks and warnings off)
  NO_COLOR       set and not empty: the screen shows without colour
  TERM           the terminal of the screen; without a terminal, or with one that
                 cannot address the cursor, nothing is shown and nothing pauses

Files:
  GTPATH\gt.cnf, SCHEDULE.BBS, SYSOP.BBS, NODELIST.BBS
                 read (CR LF or LF line ends)
  kalmex.rpt     the report, made in the working folder and deleted after posting
  GTPATH\KALMEX.HIS
                 the drive history: one sample per drive and night, at most 256 KB
  AREA\MESSAGE.CTL, AREA\GTMSGS\nnnnn.MES
                 the message base of the area that the SM line of gt.cnf names: one
                 record and one message appended

Exit status:
  0      the report was posted
  1      GTPATH is not set or empty
  2      a file error stopped the run; standard error names the file
  3      KALMEX_DRIVES is invalid
  64     the command line is wrong
  128+N  ended by signal N

The manual page kalmex(1) tells more.
)";
}

std::string VersionLine() {
  // The program's version text ends in its E1h (a sharp s in code page 437), left out here.
  const std::string_view Version(VersionText);
  std::string Line = "kalmex ";
  // If the byte is not found, find gives npos and the whole version text is kept.
  Line += Version.substr(0, Version.find('\xE1'));
  Line += '\n';
  return Line;
}

}  // namespace host
