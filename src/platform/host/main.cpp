// The host program: starts the emulated PC and DOS, runs the program, ends the run.
#include "run/run.h"

int main() { return RunProgram(); }
