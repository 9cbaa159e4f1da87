// Starting the kalmex binary for end-to-end tests: in a session of its own without a
// controlling terminal, standard input from /dev/null, standard output and error captured.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace run_test {

struct ProcessResult {
  int ExitStatus = -1;  // the status it exited with, or -1 when a signal ended it
  int Signal = 0;       // the signal that ended it, or 0
  std::string Output;   // standard output
  std::string Errors;   // standard error
  std::chrono::microseconds ProcessorTime{0};  // user and system time of the program
};

/// Runs Command (a program's path and its arguments) with exactly the environment given
/// ("NAME=value") in WorkingDir, in a new session (setsid) with no terminal on any of its
/// standard descriptors, and waits for it.
ProcessResult RunWithoutTerminal(const std::vector<std::string>& Command,
                                 const std::vector<std::string>& Environment,
                                 const std::string& WorkingDir);

}  // namespace run_test
