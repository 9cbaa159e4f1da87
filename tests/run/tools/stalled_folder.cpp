// Built into kalmex_stalled, the kalmex program for the tests of a file system that stops
// answering on machines where no FUSE mount can be made: before main starts, every host call
// on the folder that KALMEX_TEST_STALLED_FOLDER names is made to block, as on a mount whose
// server has stopped.
#include <cstdlib>

#include "platform/host/testing/faults.h"

namespace {

const bool Stalled = [] {
  const char* Folder = std::getenv("KALMEX_TEST_STALLED_FOLDER");
  if (Folder != nullptr && *Folder != '\0') {
    host::StallHostCallsUnder(Folder);
  }
  return true;
}();

}  // namespace
