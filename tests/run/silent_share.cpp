// A stopped FUSE mount in a namespace of its own for the tests, or the held folder where
// that cannot be had.
#include "silent_share.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace run_test {

#ifdef KALMEX_SILENT_FUSE
namespace {

// What the server writes first, within a few seconds; "" when it writes nothing.
std::string FirstLine(int Fd) {
  std::string Line;
  pollfd Wait{Fd, POLLIN, 0};
  while (Line.find('\n') == std::string::npos && poll(&Wait, 1, 10000) > 0) {
    char Buffer[64];
    const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
    if (Got <= 0) {
      break;
    }
    Line.append(Buffer, static_cast<std::size_t>(Got));
  }
  return Line;
}

}  // namespace
#endif

SilentShare::SilentShare([[maybe_unused]] int Failure) : Mount(Dir.MakeFolder("share")) {
#ifdef KALMEX_SILENT_FUSE
  int Ends[2];
  if (pipe2(Ends, O_CLOEXEC) != 0) {
    return;
  }
  const pid_t Child = fork();
  if (Child == 0) {
    const int Null = open("/dev/null", O_WRONLY);
    dup2(Ends[1], 1);
    dup2(Null, 2);
    const std::string Error = std::to_string(Failure);
    execl(KALMEX_SILENT_FUSE, KALMEX_SILENT_FUSE, "serve", Mount.c_str(),
          Failure != 0 ? Error.c_str() : nullptr, nullptr);
    _exit(127);
  }
  close(Ends[1]);
  const std::string Said = Child > 0 ? FirstLine(Ends[0]) : "";
  close(Ends[0]);
  int Status = 0;
  if (Said == "mounted\n" && Failure != 0) {
    Server = Child;
    return;
  }
  if (Said == "mounted\n" && kill(Child, SIGSTOP) == 0 &&
      waitpid(Child, &Status, WUNTRACED) == Child && WIFSTOPPED(Status)) {
    Server = Child;
    return;
  }
  if (Child > 0) {
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
#endif
}

SilentShare::~SilentShare() {
  if (Server > 0) {
    kill(Server, SIGKILL);
    waitpid(Server, nullptr, 0);
  }
}

std::string SilentShare::Binary() const {
  return OnFuse() ? KALMEX_BINARY : KALMEX_STALLED_BINARY;
}

std::vector<std::string> SilentShare::Command(const std::string& Folder,
                                              const std::vector<std::string>& Program) const {
  std::vector<std::string> Full;
#ifdef KALMEX_SILENT_FUSE
  if (OnFuse()) {
    Full = {KALMEX_SILENT_FUSE, "enter", std::to_string(Server), Folder};
  }
#endif
  Full.insert(Full.end(), Program.begin(), Program.end());
  return Full;
}

std::vector<std::string> SilentShare::Environment() const {
  // A sanitizer's leak check stops every thread at exit, which a thread stuck on the share
  // never does: it would hold the process where kalmex itself lets it end.
  std::vector<std::string> Variables = {"ASAN_OPTIONS=detect_leaks=0"};
  if (!OnFuse()) {
    Variables.push_back("KALMEX_TEST_STALLED_FOLDER=" + Mount);
  }
  return Variables;
}

}  // namespace run_test
