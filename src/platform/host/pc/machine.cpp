// Power on and off of the host's one emulated PC, and its console bell.
#include <atomic>
#include <mutex>

#include "platform/host/pc/bios.h"
#include "platform/host/pc/interrupts.h"
#include "platform/host/pc/machine.h"
#include "platform/host/pc/timer.h"

namespace host {
namespace {

std::atomic<bool> Running{false};
std::atomic<uint32_t> Bells{0};
std::mutex BellMutex;
std::function<void()> BellListener;

}  // namespace

void StartPc(const PcOptions& Options) {
  StopPc();
  Bells.store(0);
  ResetInterrupts();
  PowerOnBios(Options.VideoAdapter);
  StartTimer(Options);
  Running.store(true);
}

void StopPc() {
  StopTimer();
  ResetInterrupts();
  // A stop asked for before the first power-on (a signal during start-up) stays in force.
  if (Running.exchange(false)) {
    ClearStopRequest();
  }
}

bool PcRunning() {
  return Running.load();
}

void RingBell() {
  Bells.fetch_add(1);
  std::function<void()> Listener;
  {
    const std::lock_guard<std::mutex> Lock(BellMutex);
    Listener = BellListener;
  }
  if (Listener) {
    Listener();
  }
}

uint32_t BellCount() {
  return Bells.load();
}

void SetBellListener(std::function<void()> Listener) {
  const std::lock_guard<std::mutex> Lock(BellMutex);
  BellListener = std::move(Listener);
}

}  // namespace host
