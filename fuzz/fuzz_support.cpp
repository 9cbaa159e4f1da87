// One simulated PC for the whole fuzzing process, with drive C on a temporary folder.
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/host/testing/simulated_pc.h"

namespace fuzz_support {
namespace {

struct Machine {
  std::string Folder;
  std::unique_ptr<host::SimulatedPc> Pc;

  Machine() {
    // mkdtemp replaces the six X characters in place, so Pattern must be a writable string and
    // holds the real folder name afterwards.
    std::string Pattern = std::filesystem::temp_directory_path().string() + "/kalmex-fuzz-XXXXXX";
    if (mkdtemp(Pattern.data()) == nullptr) {
      Fail("no temporary folder");
    }
    Folder = Pattern;
    host::SimulatedPcOptions Options;
    Options.Drives.push_back(host::DriveMapping{'C', Folder, host::DriveKind::FixedDisk, {}});
    Options.CurrentDir = Folder;
    Pc = std::make_unique<host::SimulatedPc>(Options);
  }
  ~Machine() {
    // The PC is ended before the folder behind its drive C is removed; the error code keeps a
    // failed removal from throwing out of the destructor.
    Pc.reset();
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
};

Machine& TheMachine() {
  // Built on the first call and destroyed at normal process exit. The abort in Fail skips that, so
  // the folder then stays on disk.
  static Machine Shared;
  return Shared;
}

}  // namespace

const std::string& DriveFolder() {
  return TheMachine().Folder;
}

void WriteDriveFile(const std::string& Name, std::string_view Bytes) {
  // The stream creates no folders: for a name such as AREA/MESSAGE.CTL the caller must have made
  // AREA first.
  std::ofstream Out(DriveFolder() + "/" + Name, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out) {
    Fail("cannot write " + Name);
  }
}

void Fail(const std::string& What) {
  std::fprintf(stderr, "fuzz check failed: %s\n", What.c_str());
  std::abort();
}

}  // namespace fuzz_support
