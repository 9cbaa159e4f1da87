// The display thread: starts and stops the painter, paces its frames and answers callers.
#include "platform/host/terminal/display.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/host/pc/machine.h"
#include "platform/host/terminal/painter.h"
#include "platform/host/terminal/tty.h"

namespace host {

namespace {

// At most 60 frames a second: a change soon after a frame waits for the rest of the period.
constexpr std::chrono::microseconds FramePeriod{16667};
// While the screen does not change the display sleeps, looking at the terminal's size this
// often; a frame that finds nothing changed sends nothing.
constexpr std::chrono::milliseconds IdlePeriod{1000};
// How long StopDisplay waits for the display thread, which leaves it behind after that; the
// last frame and the terminal's restore get less, so that the thread always ends in time
// unless a write holds it in the kernel.
constexpr std::chrono::milliseconds StopDeadline{1000};
constexpr std::chrono::milliseconds LastWritesDeadline{500};
// How long a job-control pause waits for the display to give the terminal back.
constexpr std::chrono::milliseconds PauseDeadline{1000};

struct DisplayState {
  std::mutex Lock;
  std::condition_variable Wake;    // the display thread waits on it between frames
  std::condition_variable Answer;  // callers wait on it for a frame or a pause
  bool Alive = false;              // the display thread is drawing
  bool ThreadRunning = false;      // the display thread has not ended yet (maybe left behind)
  bool Stopping = false;
  bool PauseWanted = false;
  bool Paused = false;
  std::uint64_t FramesAsked = 0;
  std::uint64_t FramesDone = 0;
  std::uint32_t Bells = 0;
  bool ScreenChanged = false;   // told by the PC's memory
  bool AwaitingChange = false;  // the display thread sleeps until the screen changes
};

// Never destroyed: a display thread left behind may still use it at exit.
DisplayState& State = *new DisplayState;
std::atomic<std::uint64_t> FramesSent{0};

// Start and stop, one at a time; the thread lives between them.
std::mutex StartStopLock;
std::thread DisplayThread;

bool FrameDue() {
  return State.Stopping || State.PauseWanted || State.Bells > 0 ||
         State.FramesAsked > State.FramesDone;
}

// Holds a job-control pause until it is lifted (or the display stops).
void PauseWhileWanted(std::unique_lock<std::mutex>& Guard) {
  Guard.unlock();
  PausePainter();
  Guard.lock();
  State.Paused = true;
  State.Answer.notify_all();
  State.Wake.wait(Guard, [] { return !State.PauseWanted || State.Stopping; });
  Guard.unlock();
  ResumePainter();
  Guard.lock();
  State.Paused = false;
}

void RunDisplay() {
  std::unique_lock<std::mutex> Guard(State.Lock);
  auto LastFrame = std::chrono::steady_clock::now() - FramePeriod;
  // The first frame goes out at once: the screen already shows what the PC powered on with.
  for (bool First = true;; First = false) {
    if (!First) {
      // As long as nothing changes; then the rest of the frame period, if any, in which
      // further changes wake nobody.
      State.AwaitingChange = true;
      State.Wake.wait_for(Guard, IdlePeriod, [] { return FrameDue() || State.ScreenChanged; });
      State.AwaitingChange = false;
      State.Wake.wait_until(Guard, LastFrame + FramePeriod, FrameDue);
    }
    if (State.PauseWanted && !State.Stopping) {
      PauseWhileWanted(Guard);
    }
    const std::uint64_t Asked = State.FramesAsked;
    const std::uint32_t Bells = State.Bells;
    const bool Last = State.Stopping;
    State.Bells = 0;
    State.ScreenChanged = false;
    Guard.unlock();
    // Cleared before the screen is read, so that a change made meanwhile brings a frame.
    TakeScreenChange();
    LastFrame = std::chrono::steady_clock::now();
    if (PaintFrame(Bells)) {
      FramesSent.fetch_add(1, std::memory_order_relaxed);
    }
    Guard.lock();
    State.FramesDone = Asked;
    State.Answer.notify_all();
    if (Last) {
      break;
    }
  }
  State.Alive = false;
  State.Answer.notify_all();
  Guard.unlock();
  ClosePainter();
}

void OnBell() {
  const std::lock_guard<std::mutex> Guard(State.Lock);
  ++State.Bells;
  State.Wake.notify_one();
}

void OnScreenChange() {
  const std::lock_guard<std::mutex> Guard(State.Lock);
  State.ScreenChanged = true;
  if (State.AwaitingChange) {
    State.Wake.notify_one();
  }
}

// The display thread's last act: StopDisplay waits for it.
void MarkThreadEnded() {
  const std::lock_guard<std::mutex> Guard(State.Lock);
  State.ThreadRunning = false;
  State.Answer.notify_all();
}

}  // namespace

bool StartDisplay() {
  TerminalChoice Choice;
  if (!ChooseTerminal(Choice)) {
    return false;
  }
  const bool Started = StartDisplayOn(Choice.InputFd, Choice.OutputFd, Choice.Term);
  if (Choice.Owned) {
    close(Choice.OutputFd);
  }
  return Started;
}

bool StartDisplayOn(int InputFd, int OutputFd, const std::string& Term) {
  const std::lock_guard<std::mutex> StartStop(StartStopLock);
  if (DisplayThread.joinable() || Term.empty()) {
    return false;
  }
  {
    // A display thread left behind still holds the painter.
    const std::lock_guard<std::mutex> Guard(State.Lock);
    if (State.ThreadRunning) {
      return false;
    }
  }
  const int Input = fcntl(InputFd, F_DUPFD_CLOEXEC, 3);
  const int Output = fcntl(OutputFd, F_DUPFD_CLOEXEC, 3);
  if (Input < 0 || Output < 0) {
    if (Input >= 0) {
      close(Input);
    }
    if (Output >= 0) {
      close(Output);
    }
    return false;
  }
  // Only the character set of the locale matters: whether glyphs go out as UTF-8.
  std::setlocale(LC_CTYPE, "");
  {
    const std::lock_guard<std::mutex> Guard(State.Lock);
    State.Alive = false;
    State.Stopping = false;
    State.PauseWanted = false;
    State.Paused = false;
    State.FramesAsked = 0;
    State.FramesDone = 0;
    State.Bells = 0;
    State.ScreenChanged = false;
    State.ThreadRunning = true;
  }
  FramesSent.store(0);
  std::promise<bool> Opened;
  std::future<bool> Answer = Opened.get_future();
  DisplayThread = std::thread([Input, Output, Term, Opened = std::move(Opened)]() mutable {
    if (!OpenPainter(Input, Output, Term)) {
      MarkThreadEnded();
      Opened.set_value(false);
      return;
    }
    {
      const std::lock_guard<std::mutex> Guard(State.Lock);
      State.Alive = true;
    }
    Opened.set_value(true);
    RunDisplay();
    MarkThreadEnded();
  });
  if (!Answer.get()) {
    DisplayThread.join();
    return false;
  }
  SetBellListener(OnBell);
  SetScreenChangeListener(OnScreenChange);
  return true;
}

void StopDisplay() {
  const std::lock_guard<std::mutex> StartStop(StartStopLock);
  if (!DisplayThread.joinable()) {
    return;
  }
  SetBellListener({});
  SetScreenChangeListener(nullptr);
  const auto Now = std::chrono::steady_clock::now();
  LimitTerminalWaits(Now + LastWritesDeadline);
  bool Ended = false;
  {
    std::unique_lock<std::mutex> Guard(State.Lock);
    State.Stopping = true;
    State.Wake.notify_one();
    Ended = State.Answer.wait_until(Guard, Now + StopDeadline, [] { return !State.ThreadRunning; });
    if (!Ended) {
      State.Alive = false;  // callers no longer wait for it
      State.Answer.notify_all();
    }
  }
  if (Ended) {
    DisplayThread.join();
    return;
  }
  // Held in a write: the thread is left behind, and the terminal restored without it.
  DisplayThread.detach();
  RestoreTerminalFromSignal();
}

bool DisplayRunning() {
  const std::lock_guard<std::mutex> Guard(State.Lock);
  return State.Alive;
}

void RefreshDisplayNow() {
  std::unique_lock<std::mutex> Guard(State.Lock);
  if (!State.Alive) {
    return;
  }
  const std::uint64_t Ticket = ++State.FramesAsked;
  State.Wake.notify_one();
  State.Answer.wait(Guard, [Ticket] { return State.FramesDone >= Ticket || !State.Alive; });
}

std::uint64_t DisplayFramesSent() {
  return FramesSent.load(std::memory_order_relaxed);
}

void PauseDisplay() {
  std::unique_lock<std::mutex> Guard(State.Lock);
  if (!State.Alive) {
    return;
  }
  State.PauseWanted = true;
  State.Wake.notify_one();
  State.Answer.wait_for(Guard, PauseDeadline, [] { return State.Paused || !State.Alive; });
}

void ResumeDisplay() {
  const std::lock_guard<std::mutex> Guard(State.Lock);
  State.PauseWanted = false;
  State.Wake.notify_one();
}

}  // namespace host
