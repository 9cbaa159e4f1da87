// The threads that host calls with a deadline run on: a thread whose call has ended waits for
// the next call (a few of them at most), so that a run makes about as many threads as it has
// calls under way at once, not one per call; a thread stuck in its call is never idle again,
// and the next call gets another. Host-only.
#pragma once

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace host::host_call {

/// A thread's real, effective and saved user and group ids.
struct Credentials {
  std::array<uid_t, 3> User{};
  std::array<gid_t, 3> Group{};
  bool operator==(const Credentials&) const = default;
};

struct CallThreads {
  std::mutex Mutex;
  // A call handed to an idle thread, or fewer threads may be idle.
  std::condition_variable Wake;
  // A thread has left the pool.
  std::condition_variable Changed;
  // Calls handed to idle threads.
  std::deque<std::function<void()>> Queue;
  // Every thread in the pool, idle or in a call.
  std::unordered_map<std::thread::id, std::thread> Members;
  // Threads waiting for a call; when more than MostIdle would wait, the one ending its call
  // leaves instead.
  unsigned Idle = 0;
  unsigned MostIdle = 4;
  // While set, a thread that leaves goes to Left, for the one who sent it away to join;
  // otherwise it is detached.
  bool SendingAway = false;
  std::vector<std::thread> Left;
  // The user the threads of this generation run as. A call from a thread that has become
  // another user starts a new generation: the idle threads of the earlier one leave, and
  // a thread that ends a call as another user than this leaves too.
  Credentials Of;
  unsigned Generation = 0;
};

/// The pool of this process (a child that fork made starts with an empty one).
CallThreads& TheCallThreads();

}  // namespace host::host_call
