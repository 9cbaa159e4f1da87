// The emulated PC's timer: the BIOS tick (count since midnight, INT 1Ch) and the two sources
// of time behind it, a tick thread on the host's clock or virtual time. Host-only.
#pragma once

#include "platform/host/pc/machine.h"

namespace host {

/// The BIOS timer interrupt: counts the tick at 0040:006C (wrapping at midnight and setting
/// the midnight flag), then issues INT 1Ch through the vector table. Runs as an interrupt.
void CountTimerTick();

/// Before the tick count or the midnight flag is read or written: counts the ticks that fell
/// due while the tick thread rested (INT 1Ch at its default entry). Cheap while it ticks.
void BringTickCountUpToDate();
/// After a byte of INT 1Ch's vector is written: a resting tick thread takes up ticking.
void TimerVectorWritten();

/// Starts the time source: the tick count from the time of day, and with host time the
/// tick thread. Clears the wait observer and the virtual clock.
void StartTimer(const PcOptions& Options);
/// Stops and joins the tick thread, if any. Safe when not started.
void StopTimer();
/// Forgets a stop request and ends a hold on them (a machine that is switched off keeps
/// none for the next one).
void ClearStopRequest();

}  // namespace host
