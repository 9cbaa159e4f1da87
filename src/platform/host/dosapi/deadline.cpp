// Host calls with a deadline: the thread each runs on, and the wait that gives up on it.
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

}  // namespace host
