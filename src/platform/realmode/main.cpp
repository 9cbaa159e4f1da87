// The DOS program: takes over the critical-error and Ctrl-Break vectors, runs the program
// once and hands back what it hooked before returning the run's exit status to DOS.
// The start-up code calls it by this unmangled name: a freestanding compiler gives main
// no special linkage.
#include "platform/realmode/machine.h"
#include "run/run.h"

extern "C" int KalmexMain() {
  TakeOverMachine();
  int Status = RunProgram();
  HandBackMachine();
  return Status;
}
