// The command line: which action each set of arguments asks for, the one line of a usage
// error, and the help and version texts.
#include "platform/host/process/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using host::CommandAction;

// The rows fix how arguments combine. The first action option decides, both across arguments and
// inside a cluster of short letters: '-hV' is read as 'h' then 'V' and gives Help, '-Vh' gives
// Version. Long names must match in full and in case, so '--hel' and '--HELP' fail. An empty
// argument and a lone '-' are errors too, while a lone '--' leaves the default action, Run.
TEST(CommandLine, EachSetOfArgumentsAsksForOneAction) {
  const struct {
    std::vector<std::string_view> Arguments;
    CommandAction Action;
  } Cases[] = {
      {{}, CommandAction::Run},
      {{"--"}, CommandAction::Run},
      {{"-h"}, CommandAction::Help},
      {{"--help"}, CommandAction::Help},
      {{"-V"}, CommandAction::Version},
      {{"--version"}, CommandAction::Version},
      {{"--drives"}, CommandAction::Drives},
      {{"--forecast"}, CommandAction::Forecast},
      {{"--forecast", "--drives"}, CommandAction::Forecast},
      {{"--forecast=7"}, CommandAction::UsageError},
      {{"-hV"}, CommandAction::Help},
      {{"-Vh"}, CommandAction::Version},
      {{"--version", "--help"}, CommandAction::Version},
      {{"--drives", "-h"}, CommandAction::Drives},
      {{"--help", "--"}, CommandAction::Help},
      // Read whole first: a fault anywhere wins over an option before it.
      {{"--help", "--bogus"}, CommandAction::UsageError},
      {{"--version", "board"}, CommandAction::UsageError},
      {{"--", "--help"}, CommandAction::UsageError},
      {{"-"}, CommandAction::UsageError},
      {{""}, CommandAction::UsageError},
      {{"--HELP"}, CommandAction::UsageError},
      {{"--hel"}, CommandAction::UsageError},
      {{"-H"}, CommandAction::UsageError},
      {{"-hx"}, CommandAction::UsageError},
      {{"--drives=C"}, CommandAction::UsageError},
      // --all and --json shape the answer of --drives, and of nothing else.
      {{"--drives", "--json"}, CommandAction::Drives},
      {{"--all", "--drives"}, CommandAction::Drives},
      {{"--help", "--json"}, CommandAction::Help},
      {{"--json"}, CommandAction::UsageError},
      {{"--all", "--json"}, CommandAction::UsageError},
      {{"--drives", "--json=yes"}, CommandAction::UsageError},
  };
  for (const auto& Case : Cases) {
    // The arguments become the label of a failing row. The brackets keep apart rows that would
    // otherwise look alike: no arguments give an empty label, one empty argument gives '[]'.
    std::string Shown;
    for (const std::string_view Argument : Case.Arguments) {
      Shown += '[';
      Shown += Argument;
      Shown += ']';
    }
    SCOPED_TRACE(Shown);
    const host::CommandLine Command = host::ParseCommandLine(Case.Arguments);
    EXPECT_EQ(Command.Action, Case.Action);
    // Both sides are booleans, so this holds in two directions: a usage error must carry a
    // message, and any other action must leave Error empty. For '--json' both sides are false, for
    // '--help' both are true.
    EXPECT_EQ(Command.Error.empty(), Case.Action != CommandAction::UsageError) << Command.Error;
  }
}

// Messages are compared whole, so wording and quoting are fixed here, and so is the missing line
// end. With two faults the first one is named: 'first' and not '--second'. Only the faulty part is
// quoted, '-x' out of '-hx' and '--help' out of '--help=yes'. Control bytes in an operand come out
// as codes, so a line feed shows as \x0A and the message stays on one line.
TEST(CommandLine, AUsageErrorIsOneLineNamingTheArgumentAndPointingToHelp) {
  const struct {
    std::vector<std::string_view> Arguments;
    const char* Error;
  } Cases[] = {
      {{"--bogus"}, "kalmex: unknown option '--bogus'; try 'kalmex --help'"},
      {{"-hx"}, "kalmex: unknown option '-x'; try 'kalmex --help'"},
      {{"--help=yes"}, "kalmex: option '--help' takes no value; try 'kalmex --help'"},
      {{"--drives", "C:"},
       "kalmex: unexpected operand 'C:' (kalmex takes none); try 'kalmex --help'"},
      {{"--", "-h"}, "kalmex: unexpected operand '-h' (kalmex takes none); try 'kalmex --help'"},
      {{"a\nb\x1B[2J"},
       "kalmex: unexpected operand 'a\\x0Ab\\x1B[2J' (kalmex takes none); try 'kalmex --help'"},
      {{"first", "--second"},
       "kalmex: unexpected operand 'first' (kalmex takes none); try 'kalmex --help'"},
      {{"--all", "--json"}, "kalmex: option '--all' goes with --drives; try 'kalmex --help'"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(host::ParseCommandLine(Case.Arguments).Error, Case.Error);
  }
}

// Both flags are off unless given, may stand before or after --drives, and do not affect each
// other. Giving --all twice is accepted and means the same as once.
TEST(CommandLine, DrivesTakesAllAndJsonFromAnywhereOnTheLine) {
  const struct {
    std::vector<std::string_view> Arguments;
    bool All;
    bool Json;
  } Cases[] = {
      {{"--drives"}, false, false},
      {{"--json", "--drives"}, false, true},
      {{"--drives", "--all"}, true, false},
      {{"--all", "--drives", "--json", "--all"}, true, true},
  };
  for (const auto& Case : Cases) {
    const host::CommandLine Command = host::ParseCommandLine(Case.Arguments);
    EXPECT_EQ(Command.Action, CommandAction::Drives);
    EXPECT_EQ(Command.All, Case.All);
    EXPECT_EQ(Command.Json, Case.Json);
  }
}

// The count alone sets the end: this array has no closing null pointer, and a count of 1 must give
// an empty list although two more strings follow the program name.
TEST(CommandLine, ArgumentsAreThoseAfterTheProgramName) {
  const char* Argv[] = {"/usr/bin/kalmex", "--help", "x"};
  EXPECT_EQ(host::ArgumentsOf(3, Argv), (std::vector<std::string_view>{"--help", "x"}));
  EXPECT_TRUE(host::ArgumentsOf(1, Argv).empty());
}

TEST(CommandLine, HelpNamesEveryOptionVariableAndStatus) {
  const std::string Usage = host::UsageText();
  // A backward search that starts at position 0 can match only there, so this asks whether the
  // text begins with the usage line.
  EXPECT_EQ(Usage.rfind("Usage: kalmex [OPTION]\n", 0), 0U);
  // These are plain substrings, so spacing counts: moving the column of descriptions breaks the
  // '--drives   print' entry. The two status entries begin with a line end and two blanks, so that
  // 64 is found only as the start of its own line and not inside other text.
  for (const char* Needed :
       {"-h, --help", "-V, --version", "--drives   print the drive table and exit", "--all",
        "--json", "GTPATH", "KALMEX_DRIVES", "KALMEX_DRIVES='C=/srv/bbs;auto'", "NO_COLOR",
        "kalmex.rpt", "MESSAGE.CTL", "\n  64 ", "\n  128+N "}) {
    EXPECT_NE(Usage.find(Needed), std::string::npos) << Needed;
  }
  EXPECT_EQ(Usage.back(), '\n');
  // The line end belongs to the version text, and the number is spelled out here, so a new version
  // number needs a change in this test as well.
  EXPECT_EQ(host::VersionLine(), "kalmex 1.05\n");
}

}  // namespace
