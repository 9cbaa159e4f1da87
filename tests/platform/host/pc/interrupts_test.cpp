// The interrupt vector table, the entries of C++ handlers, and the interrupt flag under
// which the timer interrupt runs (virtual time: every tick runs on the test's thread).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/testing/simulated_pc.h"
#include "platform/pc.h"

namespace {

// Checks how the simulated PC gets from a four-byte vector to a handler call. The tests take a
// packed far pointer from InterruptEntry, store it in the vector table and trigger it through Intr
// or a timer tick, or pass it straight to CallInterruptVector. The handlers append letters to the
// shared Calls, so its contents show which handler ran, how often and in what order. Ticks that
// fall due while the interrupt flag is clear wait until it is set.
constexpr uint8_t UserTick = 0x1C;
constexpr uint32_t BiosIret = 0xF000FF53;

std::vector<char> Calls;

void HandlerA() {
  Calls.push_back('a');
}
void HandlerB() {
  Calls.push_back('b');
}

// Clears and sets the flag itself, as a handler that makes a snow-safe write does.
void NestingHandler() {
  DisableInterrupts();
  Calls.push_back('n');
  EnableInterrupts();
}

struct PcInterrupts : ::testing::Test {
  // Calls outlives each test, so letters left by the previous one must go before this one counts
  // its own.
  PcInterrupts() { Calls.clear(); }
  host::SimulatedPc Pc;
};

TEST_F(PcInterrupts, EveryVectorNamesTheBiosIretAtPowerOn) {
  // The counter is an int because a uint8_t would go from 255 back to 0 and the loop would never
  // end.
  for (int Number = 0; Number < 256; ++Number) {
    ASSERT_EQ(PeekDword(VectorAddress(static_cast<uint8_t>(Number))), BiosIret) << Number;
  }
  EXPECT_EQ(PeekByte(FarPtr{0xF000, 0xFF53}), 0xCF);
  // The bytes of 1Ch at 0000:0070: offset word, then segment word.
  const uint8_t Expected[] = {0x53, 0xFF, 0x00, 0xF0};
  for (uint16_t Index = 0; Index < 4; ++Index) {
    EXPECT_EQ(PeekByte(FarPtr{0, static_cast<uint16_t>(0x70 + Index)}), Expected[Index]);
  }
}

TEST_F(PcInterrupts, EntriesAreStableAndDistinctInTheRom) {
  const uint32_t A = InterruptEntry(HandlerA);
  const uint32_t B = InterruptEntry(HandlerB);
  EXPECT_NE(A, B);
  // Asking again for the same handler must give the same value, so a saved vector can be compared
  // with a handler's entry.
  EXPECT_EQ(InterruptEntry(HandlerA), A);
  EXPECT_EQ(UnpackFarPtr(A).Segment, 0xF000);
  EXPECT_NE(A, BiosIret);
  EXPECT_NE(B, BiosIret);
}

struct CallCase {
  const char* Name;
  uint32_t Vector;
  std::vector<char> Expected;
};

// A handler runs only when the vector equals its entry exactly. One byte further on, or anywhere
// else in the cases below, the call returns with nothing run.
TEST_F(PcInterrupts, CallingAVectorRunsTheHandlerItNames) {
  const uint32_t A = InterruptEntry(HandlerA);
  const uint32_t B = InterruptEntry(HandlerB);
  const CallCase Cases[] = {
      {"entry of a", A, {'a'}},
      {"entry of b", B, {'b'}},
      {"BIOS default", BiosIret, {}},
      {"between two entries", A + 1, {}},
      {"far past the last entry", PackFarPtr(FarPtr{0xF000, 0xFF00}), {}},
      {"ROM below the entries", PackFarPtr(FarPtr{0xF000, 0x0000}), {}},
      {"anywhere else", PackFarPtr(FarPtr{0x1234, 0x5678}), {}},
  };
  for (const CallCase& Case : Cases) {
    // The fixture clears Calls once per test, so each case has to start from empty itself.
    Calls.clear();
    CallInterruptVector(Case.Vector);
    EXPECT_EQ(Calls, Case.Expected) << Case.Name;
  }
}

TEST_F(PcInterrupts, IntrOfAnotherNumberRunsWhatItsVectorNames) {
  PokeDword(VectorAddress(0x60), InterruptEntry(HandlerB));
  Registers Regs;
  Regs.AX = 0x1234;
  Intr(0x60, Regs);
  Intr(0x61, Regs);  // still the BIOS's IRET
  EXPECT_EQ(Calls, std::vector<char>{'b'});
  EXPECT_EQ(Regs.AX, 0x1234);
}

void MarkRegisters(Registers& Regs) {
  Calls.push_back('s');
  Regs.AX = 0xBEEF;
}

// An installed service goes before the vector: 60h names HandlerB, yet only 's' is recorded until
// nullptr removes the service. The vector is not touched meanwhile, so HandlerB then answers
// without being stored again.
TEST_F(PcInterrupts, AnInstalledServiceTakesTheRegistersUntilItIsRemoved) {
  PokeDword(VectorAddress(0x60), InterruptEntry(HandlerB));
  host::InstallInterruptService(0x60, MarkRegisters);
  Registers Regs;
  Intr(0x60, Regs);
  EXPECT_EQ(Regs.AX, 0xBEEF);
  Intr(0x61, Regs);  // no service there: the BIOS's IRET
  host::InstallInterruptService(0x60, nullptr);
  Regs.AX = 0x1234;
  Intr(0x60, Regs);  // the vector's handler again
  EXPECT_EQ(Calls, (std::vector<char>{'s', 'b'}));
  EXPECT_EQ(Regs.AX, 0x1234);
}

TEST_F(PcInterrupts, AReplacedAndRestoredTimerVectorLeavesItsBytesAsTheyWere) {
  uint8_t Before[4];
  host::CopyMemory(0x70, Before, 4);
  // The flag stays clear from reading the old vector to storing the new one, so no tick runs in
  // the middle of the exchange.
  DisableInterrupts();
  const uint32_t Saved = PeekDword(VectorAddress(UserTick));
  PokeDword(VectorAddress(UserTick), InterruptEntry(HandlerA));
  EnableInterrupts();
  Pc.Tick(2);
  EXPECT_EQ(Calls, (std::vector<char>{'a', 'a'}));

  DisableInterrupts();
  PokeDword(VectorAddress(UserTick), Saved);
  EnableInterrupts();
  uint8_t After[4];
  host::CopyMemory(0x70, After, 4);
  EXPECT_EQ(std::vector<uint8_t>(After, After + 4), std::vector<uint8_t>(Before, Before + 4));
  Pc.Tick();
  EXPECT_EQ(Calls.size(), 2U) << "the handler no longer runs";
}

TEST_F(PcInterrupts, RestoreOriginalVectorsUnhooksTheTimer) {
  PokeDword(VectorAddress(UserTick), InterruptEntry(HandlerA));
  host::RestoreOriginalVectors();
  EXPECT_EQ(PeekDword(VectorAddress(UserTick)), BiosIret);
  Pc.Tick();
  EXPECT_TRUE(Calls.empty());
}

TEST_F(PcInterrupts, ATickThatFallsDueWhileTheFlagIsClearRunsWhenItIsSet) {
  PokeDword(VectorAddress(UserTick), InterruptEntry(HandlerA));
  const uint32_t Count = Pc.TickCount();
  DisableInterrupts();
  Pc.Tick(3);
  WaitDelayUnits(44);  // a tick that comes due in a wait is held the same way
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Pc.TickCount(), Count) << "the timer interrupt itself is held";
  EnableInterrupts();
  // Held ticks are counted, not merged into one: three from Tick and one from the wait give four
  // calls as soon as the flag is set.
  EXPECT_EQ(Calls, (std::vector<char>{'a', 'a', 'a', 'a'}));
  EXPECT_EQ(Pc.TickCount(), Count + 4);
}

TEST_F(PcInterrupts, TheScopedSectionHoldsTicksUntilItEnds) {
  PokeDword(VectorAddress(UserTick), InterruptEntry(HandlerB));
  {
    // The block around this object matters: its end destroys Section, which sets the flag and lets
    // the held tick run.
    const InterruptsDisabled Section;
    Pc.Tick();
    EXPECT_TRUE(Calls.empty());
  }
  EXPECT_EQ(Calls, std::vector<char>{'b'});
}

TEST_F(PcInterrupts, AHandlerMayClearAndSetTheFlagItRunsUnder) {
  PokeDword(VectorAddress(UserTick), InterruptEntry(NestingHandler));
  Pc.Tick(2);
  EXPECT_EQ(Calls, (std::vector<char>{'n', 'n'}));
  // The flag is set again after the handler: the next tick is not held.
  Pc.Tick();
  EXPECT_EQ(Calls.size(), 3U);
}

}  // namespace
