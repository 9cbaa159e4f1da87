// The display on a terminal that stops taking output (its output stopped as by Ctrl-S, or a
// master side that nobody reads): given up after a second and sent nothing more, its stop
// bounded, the terminal's mode put back, and its screen too once it takes output again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host/terminal/display.h"
#include "platform/pc.h"
#include "support/build_speed.h"
#include "test_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What arrives on the master side until it has been quiet for Quiet.
std::string Drain(int Master, milliseconds Quiet) {
  std::string Got;
  pollfd Wait{Master, POLLIN, 0};
  while (poll(&Wait, 1, static_cast<int>(Quiet.count())) > 0) {
    char Buffer[8192];
    const ssize_t Read = read(Master, Buffer, sizeof Buffer);
    if (Read <= 0) {
      break;
    }
    Got.append(Buffer, static_cast<std::size_t>(Read));
  }
  return Got;
}

// Fills the terminal's queue with bytes that nobody reads, until it takes no more even after
// the kernel has moved what it holds on to the master side.
void FillQueue(int Slave) {
  const int Flags = fcntl(Slave, F_GETFL);
  fcntl(Slave, F_SETFL, Flags | O_NONBLOCK);
  const std::string Filler(4096, 'x');
  for (bool Took = true; Took;) {
    Took = false;
    while (write(Slave, Filler.data(), Filler.size()) > 0) {
      Took = true;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  fcntl(Slave, F_SETFL, Flags);
}

bool Echoes(int Fd) {
  termios Mode{};
  return tcgetattr(Fd, &Mode) == 0 && (Mode.c_lflag & ECHO) != 0;
}

// A whole screen that differs from the one painted with another Seed.
void PaintScreen(int Seed) {
  for (int Row = 0; Row < 25; ++Row) {
    for (int Column = 0; Column < 80; ++Column) {
      PokeWord(display_test::ScreenCell(Row, Column),
               MakeWord(static_cast<std::uint8_t>(0x10 + Seed), static_cast<std::uint8_t>('A' + (Row + Column + Seed) % 26)));
    }
  }
}

struct Stall {
  const char* Name;
  void (*Begin)(int Master, int Slave);
  void (*End)(int Master, int Slave);  // and reads what the terminal then had queued
};

const Stall Stalls[] = {
    {"output stopped, as by Ctrl-S", [](int, int Slave) { tcflow(Slave, TCOOFF); },
     [](int Master, int Slave) {
       tcflow(Slave, TCOON);
       Drain(Master, milliseconds(100));
     }},
    {"a master that nobody reads", [](int, int Slave) { FillQueue(Slave); },
     [](int Master, int) { Drain(Master, milliseconds(100)); }},
};

using DisplayOnAStalledTerminal = display_test::DisplayTest;

TEST_F(DisplayOnAStalledTerminal, IsGivenUpAndStopsInTime) {
  const auto Bound = [](int Millis) {
    return milliseconds(Millis) * test_support::SanitizerSlowness;
  };
  for (const Stall& Each : Stalls) {
    for (const bool BackBeforeStop : {true, false}) {
      SCOPED_TRACE(std::string(Each.Name) +
                   (BackBeforeStop ? ", taking output again before the stop" : ", to the end"));
      int Master = -1;
      int Slave = -1;
      winsize Size{};
      Size.ws_row = 25;
      Size.ws_col = 80;
      ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, &Size), 0);
      ASSERT_TRUE(Echoes(Slave));
      ASSERT_TRUE(host::StartDisplayOn(Slave, Slave, "xterm"));
      PaintScreen(1);
      host::RefreshDisplayNow();
      EXPECT_FALSE(Echoes(Slave));
      EXPECT_NE(Drain(Master, milliseconds(100)).find("\x1b[?1049h"), std::string::npos);

      Each.Begin(Master, Slave);
      PaintScreen(2);
      auto Start = Clock::now();
      host::RefreshDisplayNow();
      // The frame waited the second for the terminal, and no longer.
      EXPECT_LT(Clock::now() - Start, Bound(3000));
      const std::uint64_t Sent = host::DisplayFramesSent();
      if (BackBeforeStop) {
        Each.End(Master, Slave);
        PaintScreen(3);
        host::RefreshDisplayNow();
        EXPECT_EQ(host::DisplayFramesSent(), Sent) << "a terminal given up gets no more frames";
        EXPECT_EQ(Drain(Master, milliseconds(200)), "");
      }

      Start = Clock::now();
      host::StopDisplay();
      EXPECT_LT(Clock::now() - Start, Bound(1200));
      EXPECT_TRUE(Echoes(Slave));
      if (BackBeforeStop) {
        // What the terminal takes at once: its own screen back, the cursor shown.
        const std::string Restore = Drain(Master, milliseconds(200));
        EXPECT_NE(Restore.find("\x1b[?1049l"), std::string::npos) << Restore;
        EXPECT_NE(Restore.find("\x1b[?25h"), std::string::npos) << Restore;
      } else {
        Each.End(Master, Slave);
      }
      close(Master);
      close(Slave);
    }
  }
}

}  // namespace
