// Test pieces in forked child processes.
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test_support {

ChildEnd RunInChild(const std::function<int()>& Body) {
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
    _exit(Status);
  }
  int Status = 0;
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

}  // namespace test_support
