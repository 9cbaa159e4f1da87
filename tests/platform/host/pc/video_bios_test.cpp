// The emulated BIOS's video side: the data area each adapter powers on with, the INT 10h
// services on the video buffer and the data area, and the CRT status port.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/testing/simulated_pc.h"
#include "platform/pc.h"

namespace {

using host::Adapter;

Registers Video(uint16_t AX, uint16_t BX = 0, uint16_t CX = 0, uint16_t DX = 0) {
  Registers Regs;
  Regs.AX = AX;
  Regs.BX = BX;
  Regs.CX = CX;
  Regs.DX = DX;
  Intr(0x10, Regs);
  return Regs;
}

host::SimulatedPcOptions On(Adapter VideoAdapter) {
  host::SimulatedPcOptions Options;
  Options.VideoAdapter = VideoAdapter;
  return Options;
}

struct PowerOnCase {
  Adapter VideoAdapter;
  uint8_t Mode;
  uint16_t CrtPort;
  uint8_t RowsMinusOne;
  uint16_t Segment;
};

TEST(PcVideoBios, DataAreaAndScreenAtPowerOn) {
  const PowerOnCase Cases[] = {
      {Adapter::Vga, 0x03, 0x3D4, 24, 0xB800},
      {Adapter::Cga, 0x03, 0x3D4, 0, 0xB800},  // no EGA BIOS keeps the rows
      {Adapter::Monochrome, 0x07, 0x3B4, 0, 0xB000},
  };
  for (const PowerOnCase& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.VideoAdapter));
    const host::SimulatedPc Pc{On(Case.VideoAdapter)};
    EXPECT_EQ(PeekByte(BiosData(BiosDataArea::VideoMode)), Case.Mode);
    EXPECT_EQ(PeekWord(BiosData(BiosDataArea::Columns)), 80);
    EXPECT_EQ(PeekWord(BiosData(BiosDataArea::RegenLength)), 0x1000);
    EXPECT_EQ(PeekWord(BiosData(BiosDataArea::PageOffset)), 0);
    EXPECT_EQ(PeekWord(BiosData(BiosDataArea::CursorPosition)), 0);
    EXPECT_EQ(PeekByte(BiosData(BiosDataArea::ActivePage)), 0);
    EXPECT_EQ(PeekWord(BiosData(BiosDataArea::CrtPort)), Case.CrtPort);
    EXPECT_EQ(PeekByte(BiosData(BiosDataArea::RowsMinusOne)), Case.RowsMinusOne);
    EXPECT_TRUE(Pc.CursorShown());
    // Every cell of all eight pages is a blank in light grey on black.
    for (uint32_t Offset = 0; Offset < 0x8000; Offset += 2) {
      ASSERT_EQ(PeekWord(FarPtr{Case.Segment, static_cast<uint16_t>(Offset)}), 0x0720) << Offset;
    }
  }
}

struct InformationCase {
  Adapter VideoAdapter;
  uint16_t ModeAX;  // AX after function 0Fh
  uint16_t FontDX;  // DX after AX=1130h called with DX = 0107h
  uint16_t EgaBX;   // BX after AH=12h called with BX = FF10h
  uint16_t EgaCX;   // CX after AH=12h called with CX = 1234h
};

TEST(PcVideoBios, ModeFontAndEgaInformationPerAdapter) {
  const InformationCase Cases[] = {
      {Adapter::Vga, 0x5003, 0x0118, 0x0003, 0x0009},
      {Adapter::Cga, 0x5003, 0x0107, 0xFF10, 0x1234},
      {Adapter::Monochrome, 0x5007, 0x0107, 0xFF10, 0x1234},
  };
  for (const InformationCase& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.VideoAdapter));
    const host::SimulatedPc Pc{On(Case.VideoAdapter)};
    const Registers Mode = Video(0x0F00, 0xFFFF);
    EXPECT_EQ(Mode.AX, Case.ModeAX);
    EXPECT_EQ(Mode.BX, 0x00FF) << "BH is the active page, BL untouched";
    EXPECT_EQ(Video(0x1130, 0x0000, 0, 0x0107).DX, Case.FontDX);
    const Registers Ega = Video(0x1200, 0xFF10, 0x1234);
    EXPECT_EQ(Ega.BX, Case.EgaBX);
    EXPECT_EQ(Ega.CX, Case.EgaCX);
    EXPECT_EQ(Ega.AX, 0x1200);
  }
}

TEST(PcVideoBios, FunctionsItDoesNotKnowLeaveRegistersAndScreenAlone) {
  const host::SimulatedPc Pc;
  Registers Before;
  Before.BX = 0x1111;
  Before.CX = 0x2222;
  Before.DX = 0x3333;
  Before.SI = 0x4444;
  Before.ES = 0x5555;
  for (const uint16_t AX : {0x0003, 0x0501, 0x0B00, 0x1003, 0x1A00, 0x1131}) {
    Registers Regs = Before;
    Regs.AX = AX;
    Intr(0x10, Regs);
    EXPECT_EQ(Regs.AX, AX);
    EXPECT_EQ(Regs.BX, Before.BX);
    EXPECT_EQ(Regs.CX, Before.CX);
    EXPECT_EQ(Regs.DX, Before.DX);
    EXPECT_EQ(Regs.SI, Before.SI);
    EXPECT_EQ(Regs.ES, Before.ES);
  }
  EXPECT_EQ(PeekByte(BiosData(BiosDataArea::VideoMode)), 0x03);
  EXPECT_EQ(PeekByte(BiosData(BiosDataArea::ActivePage)), 0);
  EXPECT_EQ(Pc.CharAt(1, 1), ' ');
}

struct CursorCase {
  uint8_t Page;
  uint8_t Row;
  uint8_t Column;
};

TEST(PcVideoBios, CursorPositionAndShapeRoundTripThroughTheDataArea) {
  const host::SimulatedPc Pc;
  const CursorCase Cases[] = {{0, 0, 0}, {0, 24, 79}, {0, 11, 47}, {3, 10, 40}, {7, 1, 2}};
  for (const CursorCase& Case : Cases) {
    Video(0x0200, MakeWord(Case.Page, 0), 0, MakeWord(Case.Row, Case.Column));
    const FarPtr Field =
        BiosData(static_cast<uint16_t>(BiosDataArea::CursorPosition + Case.Page * 2));
    EXPECT_EQ(PeekWord(Field), MakeWord(Case.Row, Case.Column));
    EXPECT_EQ(Video(0x0300, MakeWord(Case.Page, 0)).DX, MakeWord(Case.Row, Case.Column));
  }
  // The last position set on page 0 is the one shown.
  EXPECT_EQ(Pc.CursorRow(), 12);
  EXPECT_EQ(Pc.CursorColumn(), 48);

  Video(0x0100, 0, 0x2607);  // bit 5 of the start line hides the cursor
  EXPECT_EQ(PeekWord(BiosData(BiosDataArea::CursorShape)), 0x2607);
  EXPECT_EQ(Video(0x0300).CX, 0x2607);
  EXPECT_FALSE(Pc.CursorShown());
  Video(0x0100, 0, 0x0D0E);
  EXPECT_EQ(Video(0x0300).CX, 0x0D0E);
  EXPECT_TRUE(Pc.CursorShown());
}

// Fills the screen so that every cell names its own row: the character 'a' + row and
// the attribute 10h + column.
void FillByRow() {
  for (uint8_t Row = 0; Row < 25; ++Row) {
    for (uint8_t Column = 0; Column < 80; ++Column) {
      const FarPtr Cell{0xB800, static_cast<uint16_t>((Row * 80 + Column) * 2)};
      PokeWord(Cell,
               MakeWord(static_cast<uint8_t>(0x10 + Column), static_cast<uint8_t>('a' + Row)));
    }
  }
}

struct ScrollCase {
  const char* Name;
  uint16_t AX;
  uint8_t Top, Left, Bottom, Right;  // as called, before clamping
  uint8_t LastRow, LastColumn;       // the window as clamped to the screen
  std::vector<int> SourceRows;       // per window row, the row it shows; -1 blank
};

TEST(PcVideoBios, ScrollMovesAndBlanksExactlyTheWindow) {
  const ScrollCase Cases[] = {
      {"clear", 0x0600, 5, 10, 8, 20, 8, 20, {-1, -1, -1, -1}},
      {"up two", 0x0602, 5, 10, 8, 20, 8, 20, {7, 8, -1, -1}},
      {"down one", 0x0701, 5, 10, 8, 20, 8, 20, {-1, 5, 6, 7}},
      {"clear by scroll down", 0x0700, 2, 0, 3, 79, 3, 79, {-1, -1}},
      {"more lines than rows", 0x0609, 0, 0, 2, 0, 2, 0, {-1, -1, -1}},
      {"corner beyond the screen", 0x0601, 22, 70, 40, 200, 24, 79, {23, 24, -1}},
      {"one cell", 0x0600, 24, 79, 24, 79, 24, 79, {-1}},
  };
  for (const ScrollCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const host::SimulatedPc Pc;
    FillByRow();
    Video(Case.AX, 0x1F00, MakeWord(Case.Top, Case.Left), MakeWord(Case.Bottom, Case.Right));
    for (int Row = 0; Row < 25; ++Row) {
      for (int Column = 0; Column < 80; ++Column) {
        const bool Inside = Row >= Case.Top && Row <= Case.LastRow && Column >= Case.Left &&
                            Column <= Case.LastColumn;
        const int Source = Inside ? Case.SourceRows[Row - Case.Top] : Row;
        const uint8_t Character = Source < 0 ? ' ' : static_cast<uint8_t>('a' + Source);
        const uint8_t Attribute = Source < 0 ? 0x1F : static_cast<uint8_t>(0x10 + Column);
        ASSERT_EQ(Pc.CharAt(Row + 1, Column + 1), Character) << Row << "," << Column;
        ASSERT_EQ(Pc.AttrAt(Row + 1, Column + 1), Attribute) << Row << "," << Column;
      }
    }
  }
}

TEST(PcVideoBios, ScrollOfAnEmptyWindowChangesNothing) {
  const host::SimulatedPc Pc;
  FillByRow();
  Video(0x0600, 0x1F00, MakeWord(9, 10), MakeWord(8, 20));   // top below bottom
  Video(0x0600, 0x1F00, MakeWord(30, 0), MakeWord(40, 79));  // below the screen
  for (int Row = 1; Row <= 25; ++Row) {
    EXPECT_EQ(Pc.RowText(Row), std::string(80, static_cast<char>('a' + Row - 1))) << Row;
  }
}

TEST(PcVideoBios, CharactersWrittenAtTheCursorAreReadBackThere) {
  const host::SimulatedPc Pc;
  Video(0x0200, 0, 0, MakeWord(11, 76));
  Video(0x0941, 0x004E, 5);  // 'A' in yellow on red, five times: on into the next row
  EXPECT_EQ(Pc.TextAt(12, 77, 4), "AAAA");
  EXPECT_EQ(Pc.TextAt(13, 1, 3), "A  ");
  EXPECT_EQ(Pc.AttrAt(13, 1), 0x4E);
  EXPECT_EQ(Pc.AttrAt(13, 2), 0x07);
  EXPECT_EQ(Pc.CursorRow(), 12) << "the cursor does not move";
  EXPECT_EQ(Pc.CursorColumn(), 77);
  EXPECT_EQ(Video(0x0800).AX, 0x4E41);

  Video(0x0200, 0, 0, MakeWord(24, 78));
  Video(0x0958, 0x0070, 500);  // stops at the end of the screen
  EXPECT_EQ(Pc.TextAt(25, 79, 2), "XX");
  EXPECT_EQ(PeekWord(FarPtr{0xB800, 4000}), 0x0720) << "the cell after the screen";
}

TEST(PcVideoBios, TeletypeWritesMovesTheCursorAndScrollsAtTheBottom) {
  const host::SimulatedPc Pc;
  for (const char Character : {'o', 'k', '\r', '\n', 'x', '\b', 'y'}) {
    Video(MakeWord(0x0E, static_cast<uint8_t>(Character)));
  }
  EXPECT_EQ(Pc.TextAt(1, 1, 2), "ok");
  EXPECT_EQ(Pc.TextAt(2, 1, 2), "y ");
  EXPECT_EQ(Pc.CursorRow(), 2);
  EXPECT_EQ(Pc.CursorColumn(), 2);

  Video(0x0E07);
  EXPECT_EQ(Pc.Bells(), 1U);
  Video(0x0200, 0, 0, MakeWord(24, 79));
  Video(0x0E7A);  // the last cell: the screen moves up one row
  EXPECT_EQ(Pc.TextAt(24, 80, 1), "z");
  EXPECT_EQ(Pc.TextAt(1, 1, 2), "y ");
  EXPECT_EQ(Pc.CursorRow(), 25);
  EXPECT_EQ(Pc.CursorColumn(), 1);
}

TEST(PcVideoBios, StatusPortLetsARetraceWaitEnd) {
  const Adapter Adapters[] = {Adapter::Vga, Adapter::Cga, Adapter::Monochrome};
  for (const Adapter VideoAdapter : Adapters) {
    SCOPED_TRACE(static_cast<int>(VideoAdapter));
    const host::SimulatedPc Pc{On(VideoAdapter)};
    const uint16_t Port = PeekWord(BiosData(BiosDataArea::CrtPort)) + 6;
    const uint16_t OtherPort = Port == 0x3DA ? 0x3BA : 0x3DA;
    EXPECT_EQ(PortIn(OtherPort), 0xFF);
    EXPECT_EQ(PortIn(0x60), 0xFF);
    int Reads = 0;
    while ((PortIn(Port) & 1) != 0 && Reads < 100) {  // out of a horizontal retrace
      ++Reads;
    }
    while ((PortIn(Port) & 1) == 0 && Reads < 100) {  // into the next one
      ++Reads;
    }
    EXPECT_LE(Reads, 2);
    int Vertical = 0;
    for (int Read = 0; Read < 64; ++Read) {
      Vertical += (PortIn(Port) & 8) != 0 ? 1 : 0;
    }
    EXPECT_GT(Vertical, 0);
    EXPECT_LT(Vertical, 64);
  }
}

}  // namespace
