// The emulated processor's interrupt flag and the delivery of the timer interrupt under it:
// a timer interrupt runs only while the flag is set, one at a time, never inside a section
// that cleared the flag; one that falls due meanwhile is held. Host-only.
#pragma once

#include <atomic>

namespace host {

/// Power-on: the flag set, no interrupt held, nobody waiting.
void ResetInterrupts();

/// Raises the timer interrupt on the calling thread: runs it now when the flag is set, or
/// holds it until EnableInterrupts, which then runs it on its own thread.
void RaiseTimerInterrupt();

/// For the tick thread: waits until the flag is set and no handler runs, then runs the timer
/// interrupt. Gives false, without running it, once Abandon is true (after WakeInterruptWaiters).
bool RunTimerInterruptWhenAllowed(const std::atomic<bool>& Abandon);

/// Wakes every thread that waits for the interrupt flag, so that it looks at Abandon.
void WakeInterruptWaiters();

}  // namespace host
