// Runs a program detached from any terminal and collects its output.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace run_test {
namespace {

// Forks a child whose standard output and error lead into two pipes, reads both in the parent
// until each reaches its end, and only then reaps the child for its status. Draining comes before
// waiting, since a child blocked on a full pipe would not exit. Failures of pipe2, fork and poll
// become exceptions, while a failure in the child shows as exit status 126 or 127.
struct Pipe {
  int Read = -1;
  int Write = -1;
};

Pipe MakePipe() {
  int Ends[2];
  // Close-on-exec keeps these descriptors out of the new program; the copies dup2 makes as 1 and 2
  // do not carry the flag and survive.
  if (pipe2(Ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  return Pipe{Ends[0], Ends[1]};
}

// Reads both pipes to their ends without letting either fill up.
void Drain(int OutputFd, int ErrorFd, std::string& Output, std::string& Errors) {
  std::array<pollfd, 2> Fds{pollfd{OutputFd, POLLIN, 0}, pollfd{ErrorFd, POLLIN, 0}};
  std::string* Sinks[2] = {&Output, &Errors};
  int Open = 2;
  while (Open > 0) {
    if (poll(Fds.data(), Fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (std::size_t Index = 0; Index < Fds.size(); ++Index) {
      // Any event leads to a read, not just POLLIN: a pipe whose writers are gone may report
      // POLLHUP alone, and read then returns 0.
      if (Fds[Index].fd < 0 || Fds[Index].revents == 0) {
        continue;
      }
      char Buffer[4096];
      const ssize_t Got = read(Fds[Index].fd, Buffer, sizeof Buffer);
      if (Got > 0) {
        Sinks[Index]->append(Buffer, static_cast<std::size_t>(Got));
      } else if (Got == 0 || errno != EINTR) {
        close(Fds[Index].fd);
        // poll ignores a negative descriptor, so the finished pipe drops out while the other goes
        // on.
        Fds[Index].fd = -1;
        --Open;
      }
    }
  }
}

}  // namespace

ProcessResult RunWithoutTerminal(const std::string& Binary,
                                 const std::vector<std::string>& Environment,
                                 const std::string& WorkingDir,
                                 const std::vector<std::string>& Arguments) {
  // Both pointer arrays are built before the fork, as allocating is not async-signal-safe; they
  // borrow the callers' strings.
  std::vector<char*> Env;
  Env.reserve(Environment.size() + 1);
  for (const std::string& Entry : Environment) {
    Env.push_back(const_cast<char*>(Entry.c_str()));
  }
  Env.push_back(nullptr);
  std::vector<char*> Argv{const_cast<char*>(Binary.c_str())};
  for (const std::string& Argument : Arguments) {
    Argv.push_back(const_cast<char*>(Argument.c_str()));
  }
  Argv.push_back(nullptr);

  const Pipe Output = MakePipe();
  const Pipe Errors = MakePipe();
  const pid_t Child = fork();
  if (Child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (Child == 0) {
    // Only async-signal-safe calls from here on.
    const int Null = open("/dev/null", O_RDONLY);
    if (setsid() < 0 || Null < 0 || dup2(Null, 0) < 0 || dup2(Output.Write, 1) < 0 ||
        dup2(Errors.Write, 2) < 0 || chdir(WorkingDir.c_str()) != 0) {
      _exit(126);
    }
    execve(Binary.c_str(), Argv.data(), Env.data());
    _exit(127);
  }
  // While the parent held a write end open, Drain would never see the end of that pipe.
  close(Output.Write);
  close(Errors.Write);
  ProcessResult Result;
  Drain(Output.Read, Errors.Read, Result.Output, Result.Errors);
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(Status)) {
    Result.ExitStatus = WEXITSTATUS(Status);
  } else if (WIFSIGNALED(Status)) {
    Result.Signal = WTERMSIG(Status);
  }
  return Result;
}

}  // namespace run_test
