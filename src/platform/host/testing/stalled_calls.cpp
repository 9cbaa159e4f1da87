// The tests' folder whose host calls never answer, as on a file system whose server has
// stopped: the calls on a path within it block until the stall is released.
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "platform/host/testing/faults.h"

namespace host {

namespace {

struct Stall {
  std::mutex Mutex;
  std::condition_variable Released;
  std::string Folder;  // empty: no stall
  bool Exactly = false;  // only calls on the folder itself, not on what lies in it
  unsigned Generation = 0;
};

// Never destroyed: calls left behind may still wait on it while the process exits.
Stall& TheStall() {
  static auto* Instance = new Stall;
  return *Instance;
}

bool IsWithin(const std::string& Path, const std::string& Folder) {
  return Path.starts_with(Folder) &&
         (Path.size() == Folder.size() || Folder.ends_with('/') || Path[Folder.size()] == '/');
}

}  // namespace

namespace host_call {

void WaitWhileStalled(const std::string& Path) {
  Stall& Stalled = TheStall();
  std::unique_lock<std::mutex> Lock(Stalled.Mutex);
  if (Stalled.Folder.empty() || !IsWithin(Path, Stalled.Folder) ||
      (Stalled.Exactly && Path != Stalled.Folder)) {
    return;
  }
  const unsigned Generation = Stalled.Generation;
  Stalled.Released.wait(Lock, [&] { return Stalled.Generation != Generation; });
}

}  // namespace host_call

void StallHostCallsUnder(std::string Folder) {
  Stall& Stalled = TheStall();
  const std::lock_guard<std::mutex> Lock(Stalled.Mutex);
  Stalled.Folder = std::move(Folder);
  Stalled.Exactly = false;
}

void StallHostCallsOn(std::string Folder) {
  Stall& Stalled = TheStall();
  const std::lock_guard<std::mutex> Lock(Stalled.Mutex);
  Stalled.Folder = std::move(Folder);
  Stalled.Exactly = true;
}

void ReleaseStalledHostCalls() {
  Stall& Stalled = TheStall();
  const std::lock_guard<std::mutex> Lock(Stalled.Mutex);
  Stalled.Folder.clear();
  ++Stalled.Generation;
  Stalled.Released.notify_all();
}

}  // namespace host
