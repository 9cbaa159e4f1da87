// Test-only: the idle threads of host calls ended and joined.
#include "support/call_threads.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/dosapi/call_threads.h"

namespace test_support {

void StopIdleCallThreads() {
  host::host_call::CallThreads& Pool = host::host_call::TheCallThreads();
  std::vector<std::thread> Gone;
  {
    std::unique_lock<std::mutex> Lock(Pool.Mutex);
    const unsigned Kept = Pool.MostIdle;
    Pool.MostIdle = 0;
    Pool.SendingAway = true;
    Pool.Wake.notify_all();
    // A thread whose call has just answered is on its way to idle: it leaves too. One stuck
    // in a call that never ends is given up on.
    Pool.Changed.wait_for(Lock, std::chrono::seconds(2), [&] { return Pool.Members.empty(); });
    Pool.MostIdle = Kept;
    Pool.SendingAway = false;
    Gone.swap(Pool.Left);
  }
  for (std::thread& Thread : Gone) {
    Thread.join();
  }
}

}  // namespace test_support
