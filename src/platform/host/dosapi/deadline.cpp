// Host calls with a deadline: the thread each runs on, the wait that gives up on it, and the
// stalled folder of the tests.
#include "platform/host/dosapi/deadline.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/host/pc/machine.h"

namespace host {

namespace {

// How often a waiting caller looks for a stop request: well within the two seconds that a
// termination signal may take to end the run.
constexpr std::chrono::milliseconds StopPollInterval{20};

struct Stall {
  std::mutex Mutex;
  std::condition_variable Released;
  std::string Folder;  // empty: no stall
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

// The calls whose work has not ended yet, those left behind among them.
std::atomic<int> Running{0};

}  // namespace

namespace host_call {

void Launch(std::function<void()> Work) {
  ++Running;
  try {
    std::thread([Work] {
      Work();
      --Running;
    }).detach();
  } catch (const std::system_error&) {
    Work();  // no thread to be had: the call is made here, without its deadline
    --Running;
  }
}

HostCallEnd Await(Pending& Call, std::chrono::steady_clock::time_point Until) {
  std::unique_lock<std::mutex> Lock(Call.Mutex);
  for (;;) {
    if (Call.Finished) {
      return HostCallEnd::Answered;
    }
    if (StopDue() != 0) {
      Call.Abandoned = true;
      return HostCallEnd::StopAsked;
    }
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Until) {
      Call.Abandoned = true;
      return HostCallEnd::TimedOut;
    }
    Call.Done.wait_for(
        Lock, std::min<std::chrono::steady_clock::duration>(Until - Now, StopPollInterval));
  }
}

void WaitWhileStalled(const std::string& Path) {
  Stall& Stalled = TheStall();
  std::unique_lock<std::mutex> Lock(Stalled.Mutex);
  if (Stalled.Folder.empty() || !IsWithin(Path, Stalled.Folder)) {
    return;
  }
  const unsigned Generation = Stalled.Generation;
  Stalled.Released.wait(Lock, [&] { return Stalled.Generation != Generation; });
}

}  // namespace host_call

int HostCallsUnderWay() {
  return Running.load();
}

std::string DeadlineText(std::chrono::milliseconds Deadline) {
  const auto Millis = Deadline.count();
  std::string Text = std::to_string(Millis / 1000);
  if (Millis % 1000 != 0) {
    std::string Fraction = std::to_string(1000 + Millis % 1000).substr(1);
    Fraction.erase(Fraction.find_last_not_of('0') + 1);
    Text += "." + Fraction;
  }
  return Text + " s";
}

void StallHostCallsUnder(std::string Folder) {
  Stall& Stalled = TheStall();
  const std::lock_guard<std::mutex> Lock(Stalled.Mutex);
  Stalled.Folder = std::move(Folder);
}

void ReleaseStalledHostCalls() {
  Stall& Stalled = TheStall();
  const std::lock_guard<std::mutex> Lock(Stalled.Mutex);
  Stalled.Folder.clear();
  ++Stalled.Generation;
  Stalled.Released.notify_all();
}

}  // namespace host
