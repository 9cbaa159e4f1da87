// Host calls with a deadline: the threads they run on, the wait that gives up on one, and
// the descriptors they hold.
#include "platform/host/dosapi/deadline.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/host/dosapi/call_threads.h"
#include "platform/host/pc/machine.h"

namespace host {

namespace host_call {

namespace {

CallThreads* CallThreadsNow = nullptr;

// The calls whose work has not ended yet, those left behind among them.
std::atomic<int> Running{0};

// The user and group ids of the calling thread (Linux keeps them per thread).
Credentials CredentialsNow() {
  Credentials Now;
  getresuid(&Now.User[0], &Now.User[1], &Now.User[2]);
  getresgid(&Now.Group[0], &Now.Group[1], &Now.Group[2]);
  return Now;
}

// A thread leaves the pool: detached, or handed to whoever sends the threads away.
void Leave(CallThreads& Pool) {
  const auto Own = Pool.Members.find(std::this_thread::get_id());
  if (Own != Pool.Members.end()) {
    if (Pool.SendingAway) {
      Pool.Left.push_back(std::move(Own->second));
    } else {
      Own->second.detach();
    }
    Pool.Members.erase(Own);
  }
  Pool.Changed.notify_all();
}

// A thread of the pool: runs its call, then waits for the next one while it may, as the
// user it is; a thread of an earlier user leaves.
void Serve(std::function<void()> Work) {
  CallThreads& Pool = TheCallThreads();
  for (;;) {
    Work();
    Work = nullptr;  // what the call held goes now, not at the next call
    --Running;
    const Credentials Mine = CredentialsNow();
    std::unique_lock<std::mutex> Lock(Pool.Mutex);
    if (Pool.Idle >= Pool.MostIdle || !(Mine == Pool.Of)) {
      Leave(Pool);
      return;
    }
    ++Pool.Idle;
    const unsigned Generation = Pool.Generation;
    Pool.Wake.wait(Lock, [&] {
      return Generation != Pool.Generation || !Pool.Queue.empty() || Pool.Idle > Pool.MostIdle;
    });
    if (Generation != Pool.Generation) {
      Leave(Pool);  // its count went with its generation
      return;
    }
    if (Pool.Queue.empty()) {
      --Pool.Idle;
      Leave(Pool);
      return;
    }
    Work = std::move(Pool.Queue.front());  // Launch counted this thread busy again
    Pool.Queue.pop_front();
  }
}

}  // namespace

// Never destroyed: idle threads wait on it while the process exits.
CallThreads& TheCallThreads() {
  static const bool Made = [] {
    CallThreadsNow = new CallThreads;
    CallThreadsNow->Of = CredentialsNow();
    pthread_atfork(nullptr, nullptr, [] {
      CallThreadsNow = new CallThreads;
      CallThreadsNow->Of = CredentialsNow();
    });
    return true;
  }();
  static_cast<void>(Made);
  return *CallThreadsNow;
}

void Launch(std::function<void()> Work) {
  CallThreads& Pool = TheCallThreads();
  const Credentials Caller = CredentialsNow();
  ++Running;
  {
    const std::lock_guard<std::mutex> Lock(Pool.Mutex);
    if (!(Caller == Pool.Of)) {
      // The caller has become another user: the idle threads, still the earlier one, leave,
      // and the call gets a thread made now, which is the caller's user.
      Pool.Of = Caller;
      ++Pool.Generation;
      Pool.Idle = 0;
      Pool.Wake.notify_all();
    }
    if (Pool.Idle > 0) {
      --Pool.Idle;
      Pool.Queue.push_back(std::move(Work));
      Pool.Wake.notify_all();  // every idle thread looks; one of this generation takes it
      Work = nullptr;
    } else {
      try {
        // Made under the lock, so that it is a member before its call can end.
        std::thread Thread(Serve, Work);
        const std::thread::id Id = Thread.get_id();
        Pool.Members.emplace(Id, std::move(Thread));
        Work = nullptr;
      } catch (const std::system_error&) {
        // no thread to be had: the call is made here below, without its deadline
      }
    }
  }
  if (Work) {
    Work();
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
  return host_call::Running.load();
}

HeldDescriptor HeldDescriptor::Duplicate(int Descriptor) {
  if (Descriptor < 0) {
    return HeldDescriptor(Descriptor);
  }
  HeldDescriptor Held;
  const int Copy = fcntl(Descriptor, F_DUPFD_CLOEXEC, 0);
  Held.Copy = std::shared_ptr<const int>(new int(Copy), [](const int* Number) {
    if (*Number >= 0) {
      close(*Number);
    }
    delete Number;
  });
  return Held;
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
