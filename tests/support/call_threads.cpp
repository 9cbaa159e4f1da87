// Test-only: the idle threads of host calls ended and joined.
#include "support/call_threads.h"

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
    Pool.Wake.notify_all();
    Pool.Changed.wait(Lock, [&] { return Pool.Idle == 0; });
    Pool.MostIdle = Kept;
    Gone.swap(Pool.Left);
  }
  for (std::thread& Thread : Gone) {
    Thread.join();
  }
}

}  // namespace test_support
