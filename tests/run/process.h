// Starting the kalmex binary for end-to-end tests: in a session of its own without a
// controlling terminal, standard input from /dev/null, standard output and error captured.
#pragma once

#include <string>
#include <vector>

namespace run_test {

struct ProcessResult {
  int ExitStatus = -1;  // the status it exited with, or -1 when a signal ended it
  int Signal = 0;       // the signal that ended it, or 0
  std::string Output;   // standard output
  std::string Errors;   // standard error
};

/// Runs Binary with Arguments and exactly the environment given ("NAME=value") in WorkingDir,
/// in a new session (setsid) with no terminal on any of its standard descriptors, and waits
/// for it.
ProcessResult RunWithoutTerminal(const std::string& Binary,
                                 const std::vector<std::string>& Environment,
                                 const std::string& WorkingDir,
                                 const std::vector<std::string>& Arguments = {});

}  // namespace run_test
