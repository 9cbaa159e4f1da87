// The kalmex binary run for real on a copy of the sample board that is also its working
// folder, without any terminal: the fixture of the binary's end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "run_fixture.h"
#include "support/temp_dir.h"

namespace run_test {

class BinaryTest : public ::testing::Test {
 protected:
  BinaryTest() { CopySampleBoard(Folder); }

  std::string DriveC() const {
    return "KALMEX_DRIVES=C=" + Folder.Path() + ",geometry=512:64:65535:1000";
  }

  ProcessResult Run(const std::vector<std::string>& Environment,
                    const std::vector<std::string>& Arguments = {}) const {
    std::vector<std::string> Command = {KALMEX_BINARY};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    return RunIn(Folder, Command, Environment);
  }

  static ProcessResult RunIn(const test_support::TempDir& Board,
                             const std::vector<std::string>& Command,
                             const std::vector<std::string>& Environment) {
    // TERM is set on purpose: without a terminal there is still no display.
    std::vector<std::string> Full = {"TERM=xterm", "PATH=/usr/bin:/bin"};
    Full.insert(Full.end(), Environment.begin(), Environment.end());
    // No history and no warnings unless the test sets them (the first setting counts): the
    // board's C: is nearly full.
    Full.insert(Full.end(), {"KALMEX_HISTORY=off", "KALMEX_WARN_DAYS=0"});
    return RunWithoutTerminal(Command, Full, Board.Path());
  }

  // Every folder and file below the board's folder (which is also the working folder).
  std::map<std::string, std::string> Everything() const {
    std::map<std::string, std::string> Found = FilesBelow(Folder);
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder.Path())) {
      if (Entry.is_directory()) {
        Found[std::filesystem::relative(Entry.path(), Folder.Path()).string() + "/"] = "";
      }
    }
    return Found;
  }

  test_support::TempDir Folder;
};

inline const std::string Control = std::string(AreaDir) + "/MESSAGE.CTL";
inline const std::string Text = std::string(AreaDir) + "/GTMSGS/00005.MES";

}  // namespace run_test
