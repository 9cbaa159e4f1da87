// A folder whose file system stops answering, for the end-to-end tests: a FUSE mount whose
// server the test has stopped (SIGSTOP), in a mount namespace that only the programs the test
// runs there share; where FUSE or namespaces cannot be used, a plain folder that the
// kalmex_stalled program holds, so that the same tests run. Or, on FUSE only, a mount whose
// every call fails with one error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace run_test {

class SilentShare {
 public:
  /// Failure 0: a share that stops answering. Else a FUSE share whose calls all fail with
  /// that errno (where FUSE cannot be used, OnFuse is false and there is no such share).
  explicit SilentShare(int Failure = 0);
  /// Ends the server, and the namespace with its mount.
  ~SilentShare();
  SilentShare(const SilentShare&) = delete;
  SilentShare& operator=(const SilentShare&) = delete;

  /// The folder that does not answer.
  const std::string& Path() const { return Mount; }
  /// True when it is a FUSE mount with its server stopped.
  bool OnFuse() const { return Server > 0; }
  /// The kalmex program for it: kalmex itself on a FUSE mount, else kalmex_stalled.
  std::string Binary() const;
  /// The command that runs Program (its path and arguments) in Folder where the share is.
  std::vector<std::string> Command(const std::string& Folder,
                                   const std::vector<std::string>& Program) const;
  /// The variables the program needs beside the test's own ("NAME=value").
  std::vector<std::string> Environment() const;

 private:
  test_support::TempDir Dir;
  std::string Mount;
  pid_t Server = -1;
};

}  // namespace run_test
