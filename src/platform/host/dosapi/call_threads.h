// The threads that host calls with a deadline run on: a thread whose call has ended waits for
// the next call (a few of them at most), so that a run makes about as many threads as it has
// calls under way at once, not one per call; a thread stuck in its call is never idle again,
// and the next call gets another. Host-only.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace host::host_call {

struct CallThreads {
  std::mutex Mutex;
  std::condition_variable Wake;             // a call handed to an idle thread, or fewer may be idle
  std::condition_variable Changed;          // an idle thread has left
  std::deque<std::function<void()>> Queue;  // calls handed to idle threads
  std::unordered_map<std::thread::id, std::thread> Members;  // every thread still in the pool
  std::vector<std::thread> Left;  // threads that have left, joined by the next call started
  unsigned Idle = 0;              // threads waiting for a call
  unsigned MostIdle = 4;          // more than this leave when their call ends
};

/// The pool of this process (a child that fork made starts with an empty one).
CallThreads& TheCallThreads();

}  // namespace host::host_call
