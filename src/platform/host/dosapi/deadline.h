// Host calls on a drive's file system made where they can be left behind: each runs on a
// thread other than its caller's (one of a small pool) while the caller waits up to a
// deadline, or until a termination signal asks the run to stop. A call stuck in the kernel
// then keeps only that thread, which the process leaves behind when it exits; it holds its
// own copies of the descriptors it needs.
// Host-only.
#pragma once

#include <fcntl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/host/dosapi/test_hooks.h"

namespace host {

/// How long a host call on a drive's file system may take before the drive counts as not
/// answering for the rest of the run.
inline constexpr std::chrono::milliseconds DriveAnswerDeadline{5000};

/// How a host call with a deadline ended for its caller.
enum class HostCallEnd {
  Answered,  // the result is there
  TimedOut,  // the deadline passed first; the call is left behind
  StopAsked  // a termination signal asked the run to stop; the call is left behind
};

namespace host_call {

/// How often a waiting caller looks for a stop request: well within the two seconds that a
/// termination signal may take to end the run.
inline constexpr std::chrono::milliseconds StopPollInterval{20};

/// What the caller and the call's thread share.
struct Pending {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
};

template <typename Result>
struct Shared : Pending {
  Result Value{};
};

/// Runs Work on an idle thread of an earlier call, or a new one (here, when no thread can be
/// made).
void Launch(std::function<void()> Work);
/// Waits until the call has finished, Until has passed or a stop is asked for; a call that
/// has not finished then is marked abandoned.
HostCallEnd Await(Pending& Call, std::chrono::steady_clock::time_point Until);

}  // namespace host_call

/// A descriptor as a host call that may be left behind holds it: a duplicate of its owner's
/// (close-on-exec), closed when the last copy of this goes, so that a call that ends after
/// its caller has closed the original never acts on whatever then has that number. Negative
/// numbers (AT_FDCWD, -1) are held as they are; so is a number given without Duplicate,
/// which the holder does not own. A duplicate that cannot be made is -1: calls on it fail.
class HeldDescriptor {
 public:
  HeldDescriptor() = default;
  HeldDescriptor(int Descriptor) : Plain(Descriptor) {}  // NOLINT: a number not owned
  static HeldDescriptor Duplicate(int Descriptor);
  operator int() const { return Copy ? *Copy : Plain; }  // NOLINT: used as the number

 private:
  std::shared_ptr<const int> Copy;
  int Plain = AT_FDCWD;
};

/// A host call under way.
template <typename Result>
struct HostCall {
  std::shared_ptr<host_call::Shared<Result>> State;
};

/// Starts Call, which touches the file system at Path. Call and Abandon run on the call's
/// own thread and must own everything they use. When the caller has left the call behind,
/// Abandon gets its result once it ends (to close a file it opened).
template <typename Result>
HostCall<Result> StartHostCall(std::string Path, std::function<Result()> Call,
                               std::function<void(Result&)> Abandon = {}) {
  HostCall<Result> Started{std::make_shared<host_call::Shared<Result>>()};
  host_call::Launch([State = Started.State, Path = std::move(Path), Call = std::move(Call),
                     Abandon = std::move(Abandon)] {
    host_call::WaitWhileStalled(Path);
    Result Value = Call();
    std::unique_lock<std::mutex> Lock(State->Mutex);
    if (State->Abandoned) {
      Lock.unlock();
      if (Abandon) {
        Abandon(Value);
      }
      return;
    }
    State->Value = std::move(Value);
    State->Finished = true;
    State->Done.notify_all();
  });
  return Started;
}

/// Waits for a started call until Until; Out gets its result when it answered.
template <typename Result>
HostCallEnd AwaitHostCall(HostCall<Result>& Call, std::chrono::steady_clock::time_point Until,
                          Result& Out) {
  const HostCallEnd End = host_call::Await(*Call.State, Until);
  if (End == HostCallEnd::Answered) {
    const std::lock_guard<std::mutex> Lock(Call.State->Mutex);
    Out = std::move(Call.State->Value);
  }
  return End;
}

/// Runs Call with a deadline: StartHostCall and AwaitHostCall in one.
template <typename Result>
HostCallEnd CallWithDeadline(std::string Path, std::chrono::milliseconds Deadline,
                             std::function<Result()> Call, Result& Out,
                             std::function<void(Result&)> Abandon = {}) {
  HostCall<Result> Started = StartHostCall(std::move(Path), std::move(Call), std::move(Abandon));
  return AwaitHostCall(Started, std::chrono::steady_clock::now() + Deadline, Out);
}

/// How many host calls have not ended yet, those left behind among them.
int HostCallsUnderWay();

/// The deadline as the messages write it: "5 s", "0.25 s".
std::string DeadlineText(std::chrono::milliseconds Deadline);

}  // namespace host
