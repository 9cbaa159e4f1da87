// Test pieces in forked child processes.
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "call_threads.h"

namespace test_support {

namespace {

pid_t StartChild(const std::function<int()>& Body) {
  StopIdleCallThreads();
  const pid_t Child = fork();
  if (Child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (Child == 0) {
    int Status = 125;
    try {
      Status = Body();
    } catch (...) {
    }
    // _exit also leaves output buffers copied by the fork unflushed; a normal exit could write the
    // test's pending output a second time.
    _exit(Status);
  }
  return Child;
}

ChildEnd WaitForChild(pid_t Child) {
  int Status = 0;
  // A signal handled by the test can interrupt the wait, which is then simply repeated.
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  ChildEnd End;
  if (WIFEXITED(Status)) {
    End.ExitStatus = WEXITSTATUS(Status);
  } else if (WIFSIGNALED(Status)) {
    End.Signal = WTERMSIG(Status);
  }
  return End;
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& Body) {
  return WaitForChild(StartChild(Body));
}

std::vector<ChildEnd> RunTogether(int Count, const std::function<int(int Index)>& Body) {
  int Gate[2];
  if (pipe(Gate) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<pid_t> Children;
  Children.reserve(static_cast<std::size_t>(Count));
  for (int Index = 0; Index < Count; ++Index) {
    Children.push_back(StartChild([&, Index] {
      // The child inherits a writing end too. Left open, it would keep the child's own read from
      // ever ending.
      close(Gate[1]);
      char Byte = 0;
      // The read ends once every writing end is closed: the gate opens.
      return read(Gate[0], &Byte, 1) == 0 ? Body(Index) : 124;
    }));
  }
  close(Gate[0]);
  // Closing the last writing end releases all children at once, so it must follow the last fork
  // and precede the waiting, which would otherwise never finish.
  close(Gate[1]);
  std::vector<ChildEnd> Ends;
  Ends.reserve(Children.size());
  for (const pid_t Child : Children) {
    Ends.push_back(WaitForChild(Child));
  }
  return Ends;
}

}  // namespace test_support
