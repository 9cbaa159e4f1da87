// Test-only: the threads of host calls sent away before a test forks, so that the child
// starts from a process with no thread but its own (the thread sanitizer cannot run a child
// that makes threads after a fork of a process with several).
#pragma once

namespace test_support {

/// Ends every thread of the host calls as soon as it is idle and waits until each is gone;
/// a thread still in its call after 2 s (one left behind on a folder that never answers)
/// stays.
void StopIdleCallThreads();

}  // namespace test_support
