// Host calls with a deadline: the threads they run on, the wait that gives up on one, and
// the descriptors they hold.
#include "platform/host/dosapi/deadline.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/host/dosapi/call_threads.h"
#include "platform/host/pc/machine.h"

namespace host {

namespace host_call {

namespace {

CallThreads* CallThreadsNow = nullptr;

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

void Serve(std::function<void()> Work) {
  CallThreads& Pool = TheCallThreads();
  for (;;) {
    Work();
    Work = nullptr;  // what the call held goes now, not at the next call
    std::unique_lock<std::mutex> Lock(Pool.Mutex);
    if (Pool.Idle >= Pool.MostIdle) {
      Leave(Pool);
      return;
    }
    ++Pool.Idle;
    Pool.Wake.wait(Lock, [&] { return !Pool.Queue.empty() || Pool.Idle > Pool.MostIdle; });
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
    pthread_atfork(nullptr, nullptr, [] { CallThreadsNow = new CallThreads; });
    return true;
  }();
  static_cast<void>(Made);
  return *CallThreadsNow;
}

void Launch(std::function<void()> Work) {
  CallThreads& Pool = TheCallThreads();
  {
    const std::lock_guard<std::mutex> Lock(Pool.Mutex);
    if (Pool.Idle > 0) {
      --Pool.Idle;
      Pool.Queue.push_back(std::move(Work));
      Pool.Wake.notify_one();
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
