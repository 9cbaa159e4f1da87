// Real-mode memory: segment:offset addressing, the wrap at 1 MiB, little-endian values.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/pc/machine.h"
#include "platform/host/testing/simulated_pc.h"
#include "platform/pc.h"

namespace {

// Checks that far pointers reach the emulated memory by the real-mode rule, segment x 16 + offset,
// cut to 20 bits. Values go in through one address and are read back through another, or as other
// widths, so that aliasing, byte order and wrapping show up. Each test powers on its own machine,
// and the last one powers on two in turn.
struct AliasCase {
  FarPtr Written;
  FarPtr Read;
};

TEST(PcMemory, AddressesOfOneLinearByteAlias) {
  const host::SimulatedPc Pc;
  const AliasCase Cases[] = {
      {{0xB800, 0x0010}, {0xB801, 0x0000}},
      {{0xF000, 0xFFFF}, {0xFFFF, 0x000F}},  // the last byte of the first megabyte
      {{0xFFFF, 0x0010}, {0x0000, 0x0000}},  // past 1 MiB wraps to the bottom
      {{0xFFFF, 0xFFFF}, {0x0FFE, 0x000F}},
  };
  uint8_t Value = 0x5A;
  // For FFFF:FFFF the sum is FFFF0h + FFFFh = 10FFEFh, which wraps to 0FFEFh, the byte that
  // 0FFE:000F names. Value changes with each case, so a byte left by an earlier one cannot pass
  // for a match.
  for (const AliasCase& Case : Cases) {
    PokeByte(Case.Written, Value);
    EXPECT_EQ(PeekByte(Case.Read), Value)
        << std::hex << Case.Written.Segment << ":" << Case.Written.Offset;
    ++Value;
  }
}

TEST(PcMemory, WordsAndDwordsAreLittleEndian) {
  const host::SimulatedPc Pc;
  const FarPtr At{0x2000, 0x0100};
  PokeDword(At, 0x11223344);
  EXPECT_EQ(PeekByte(At), 0x44);
  EXPECT_EQ(PeekByte(OffsetBy(At, 1)), 0x33);
  EXPECT_EQ(PeekByte(OffsetBy(At, 2)), 0x22);
  EXPECT_EQ(PeekByte(OffsetBy(At, 3)), 0x11);
  EXPECT_EQ(PeekWord(OffsetBy(At, 1)), 0x2233);
  PokeWord(OffsetBy(At, 2), 0xAABB);
  EXPECT_EQ(PeekDword(At), 0xAABB3344U);
}

TEST(PcMemory, ValuesAcrossTheEndOfASegmentWrapWithinIt) {
  const host::SimulatedPc Pc;
  PokeByte(FarPtr{0x1001, 0x0000}, 0x77);  // the byte after 1000:FFFF in linear order
  // The offset wraps at 16 bits: 11h and 22h go to FFFEh and FFFFh, 33h and 44h to 0000h and 0001h
  // of the same segment.
  PokeDword(FarPtr{0x1000, 0xFFFE}, 0x44332211);
  EXPECT_EQ(PeekWord(FarPtr{0x1000, 0xFFFE}), 0x2211);
  EXPECT_EQ(PeekWord(FarPtr{0x1000, 0x0000}), 0x4433);
  EXPECT_EQ(PeekByte(FarPtr{0x1001, 0x0000}), 0x77) << "written past the segment";
}

TEST(PcMemory, CopyMemoryWrapsAtOneMebibyte) {
  const host::SimulatedPc Pc;
  PokeDword(FarPtr{0xFFFF, 0x000E}, 0x04030201);  // linear FFFFEh, FFFFFh, then 0, 1
  uint8_t Bytes[4] = {};
  // CopyMemory takes a linear address, not a far pointer.
  host::CopyMemory(0xFFFFE, Bytes, 4);
  EXPECT_EQ(Bytes[0], 1);
  EXPECT_EQ(Bytes[1], 2);
  EXPECT_EQ(Bytes[2], 3);
  EXPECT_EQ(Bytes[3], 4);
  EXPECT_EQ(PeekWord(FarPtr{0, 0}), 0x0403);
}

TEST(PcMemory, PowerOnClearsWhatAnEarlierRunLeft) {
  const FarPtr Places[] = {{0x0050, 0x0000}, {0x2000, 0x0100}, {0x9FFF, 0x000F}, {0xF000, 0xFFFF}};
  {
    // The inner block ends this machine before the next one powers on.
    const host::SimulatedPc Pc;
    for (const FarPtr Place : Places) {
      PokeByte(Place, 0xA5);
    }
  }
  const host::SimulatedPc Pc;
  for (const FarPtr Place : Places) {
    EXPECT_EQ(PeekByte(Place), 0) << std::hex << Place.Segment << ":" << Place.Offset;
  }
}

}  // namespace
