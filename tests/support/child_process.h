// A piece of a test run in a child process of its own, so that it may crash, be killed or
// end by a signal without ending the test.
#pragma once

#include <functional>
#include <vector>

namespace test_support {

/// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd {
  int ExitStatus = -1;  // -1 when a signal ended it
  int Signal = 0;
};

/// Forks, runs Body in the child and ends the child with Body's result (125 when Body
/// throws), without running any destructor or exit handler of the test; waits for it.
ChildEnd RunInChild(const std::function<int()>& Body);

/// Runs Body(0) to Body(Count - 1) in as many children at once: each waits at a gate until
/// all are forked, so that they start together. Gives how each ended, in order.
std::vector<ChildEnd> RunTogether(int Count, const std::function<int(int Index)>& Body);

}  // namespace test_support
