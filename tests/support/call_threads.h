// Test-only: the threads of host calls sent away before a test forks, so that the child
// starts from a process with no thread but its own (the thread sanitizer cannot run a child
// that makes threads after a fork of a process with several).
#pragma once

namespace test_support {

/// Ends every idle thread of the host calls and waits until each is gone. Threads busy in a
/// call (one left behind on a folder that never answers) stay.
void StopIdleCallThreads();

}  // namespace test_support
