// What the whole run shows: the progress screen with its windows, texts and ticking clock,
// the message line, the closing screen, the dissolve and the cleared screen at the end.
#include <gtest/gtest.h>

#include <string>

#include "run/run.h"
#include "run_fixture.h"

namespace run_test {
namespace {

constexpr std::uint8_t Text = 0x78;

// A double-line window drawn by the run: raised (white top-left edge, black bottom-right
// edge on light grey) or sunken (the other way round).
enum class Look { Raised, Sunken };
void ExpectDoubleFrame(const ScreenShot& Screen, int Top, int Left, int Bottom, int Right,
                       Look Edges = Look::Raised) {
  const std::uint8_t Light = Edges == Look::Raised ? 0x7F : 0x70;
  const std::uint8_t Dark = Edges == Look::Raised ? 0x70 : 0x7F;
  EXPECT_EQ(Screen.AttrAt(Top, Left), Light) << Top << "," << Left;
  EXPECT_EQ(Screen.AttrAt(Top + 1, Left), Light) << Top + 1 << "," << Left;
  EXPECT_EQ(Screen.AttrAt(Top, Right), Dark) << Top << "," << Right;
  EXPECT_EQ(Screen.AttrAt(Bottom, Right), Dark) << Bottom << "," << Right;
  EXPECT_EQ(Screen.TextAt(Top, Left, 1), "\xC9") << Top << "," << Left;
  EXPECT_EQ(Screen.TextAt(Top, Right, 1), "\xBB") << Top << "," << Right;
  EXPECT_EQ(Screen.TextAt(Bottom, Left, 1), "\xC8") << Bottom << "," << Left;
  EXPECT_EQ(Screen.TextAt(Bottom, Right, 1), "\xBC") << Bottom << "," << Right;
  EXPECT_EQ(Screen.TextAt(Top, Left + 1, Right - Left - 1), std::string(Right - Left - 1, '\xCD'));
  for (int Row = Top + 1; Row < Bottom; ++Row) {
    EXPECT_EQ(Screen.TextAt(Row, Left, 1), "\xBA") << Row;
    EXPECT_EQ(Screen.TextAt(Row, Right, 1), "\xBA") << Row;
  }
}

// The run of cells in the text attribute on a row: its first column and its text.
struct TextRun {
  int Column = 0;
  std::string Text;
};
TextRun TextRunOn(const ScreenShot& Screen, int Row, int From, int To) {
  TextRun Found;
  for (int Column = From; Column <= To; ++Column) {
    if (Screen.AttrAt(Row, Column) == Text) {
      if (Found.Column == 0) {
        Found.Column = Column;
      }
      Found.Text += Screen.TextAt(Row, Column, 1);
    } else if (Found.Column != 0) {
      break;
    }
  }
  return Found;
}

// The clock of a run that started at 14:30:00 and has waited only a few seconds.
bool IsClockNearStart(const std::string& Shown) {
  return IsClockText(Shown) && Shown.substr(0, 6) == " 2:30:" && Shown.substr(8) == "pm";
}

class RunScreensTest : public BoardTest {};

TEST_F(RunScreensTest, ProgressScreenWithTickingClockAndMessageLine) {
  std::string ClockBefore, ClockAfterTick, ClockLater;
  ScreenShot Shown;
  const RunResult Result = Run([&](host::SimulatedPc& Pc, std::uint32_t, int Index) {
    if (Index != 0) {
      return;
    }
    ClockBefore = Pc.TextAt(12, 48, 10);
    Pc.Tick(1);  // the first redraw comes on the next tick
    ClockAfterTick = Pc.TextAt(12, 48, 10);
    Pc.Tick(40);  // more than two seconds on
    ClockLater = Pc.TextAt(12, 48, 10);
    Shown = TakeScreenShot(Pc);
  });
  ASSERT_EQ(Result.Status, ExitStatus::Posted);
  ASSERT_GE(Result.Pauses.size(), 1U);
  EXPECT_EQ(Result.Pauses[0].Units, 4000U);

  ExpectDoubleFrame(Shown, 10, 20, 17, 60);
  ExpectDoubleFrame(Shown, 11, 21, 13, 59, Look::Sunken);
  ExpectDoubleFrame(Shown, 14, 21, 16, 59);

  EXPECT_EQ(Shown.TextAt(12, 23, 8), "21/12/94");
  EXPECT_EQ(Shown.TextAt(12, 33, 14), " KALMEX v1.05\xE1");
  for (int Column = 23; Column < 47; ++Column) {
    if (Column < 31 || Column >= 33) {
      EXPECT_EQ(Shown.AttrAt(12, Column), Text) << Column;
    }
  }

  // The credit line sits on the bottom border, centred, strictly between its corners.
  const TextRun Credit = TextRunOn(Shown, 17, 20, 60);
  ASSERT_FALSE(Credit.Text.empty());
  EXPECT_GT(Credit.Column, 20);
  EXPECT_LT(Credit.Column + static_cast<int>(Credit.Text.size()) - 1, 60);
  EXPECT_EQ(Credit.Column, 40 - static_cast<int>(Credit.Text.size()) / 2);
  EXPECT_NE(Credit.Text.find("1994"), std::string::npos) << Credit.Text;

  EXPECT_FALSE(IsClockNearStart(ClockBefore)) << "no redraw before the first tick";
  EXPECT_TRUE(IsClockNearStart(ClockAfterTick)) << ClockAfterTick;
  EXPECT_TRUE(IsClockNearStart(ClockLater)) << ClockLater;
  EXPECT_NE(ClockAfterTick, ClockLater);
  for (int Column = 48; Column <= 57; ++Column) {
    EXPECT_EQ(Shown.AttrAt(12, Column), Text);
  }

  // 29 characters centred: from column 26.
  EXPECT_EQ(Shown.TextAt(15, 22, 33), "    Writing Msg #42 To Joe Bloggs");
  EXPECT_EQ(TextRunOn(Shown, 15, 26, 58).Text, "Writing Msg #42 To Joe Bloggs");
}

TEST_F(RunScreensTest, ClosingScreenDissolveAndFinalClear) {
  bool ClockStillDrawing = false;
  const RunResult Result = Run([&](host::SimulatedPc& Pc, std::uint32_t Units, int) {
    if (Units == 3000) {
      const ScreenShot Before = TakeScreenShot(Pc);
      Pc.Tick(20);  // the clock is off: ticks change nothing
      ClockStillDrawing = !(TakeScreenShot(Pc) == Before);
    }
  });
  ASSERT_EQ(Result.Status, ExitStatus::Posted);
  ASSERT_EQ(Result.Pauses.size(), 26U);
  const ScreenShot& Closing = Result.Pauses[1].Screen;
  EXPECT_EQ(Result.Pauses[1].Units, 3000U);
  EXPECT_FALSE(ClockStillDrawing);

  ExpectDoubleFrame(Closing, 7, 20, 17, 58);
  for (int Row : {1, 6, 18, 24}) {
    EXPECT_EQ(Closing.Rows[Row - 1], std::string(80, ' ')) << Row;
    EXPECT_EQ(Closing.AttrAt(Row, 1), 0x0F) << Row;
  }
  EXPECT_EQ(Closing.TextAt(8, 22, 34), "Thank You For Using  KALMEX v1.05\xE1");
  for (int Row : {8, 10, 12, 14, 16}) {
    const TextRun Line = TextRunOn(Closing, Row, 21, 57);
    ASSERT_FALSE(Line.Text.empty()) << Row;
    EXPECT_EQ(Line.Column, 39 - static_cast<int>(Line.Text.size()) / 2) << Row;
    EXPECT_LE(Line.Column + static_cast<int>(Line.Text.size()) - 1, 57) << Row;
    EXPECT_NE(Line.Text.front(), ' ') << Row;
    if (Row == 10) {
      EXPECT_NE(Line.Text.find("1994"), std::string::npos) << Line.Text;
    }
  }

  // Three dissolves of eight passes, in FFh, 1Fh and the attribute of row 20, column 1.
  const std::uint8_t Restored = Closing.AttrAt(20, 1);
  for (int Pass = 2; Pass < 26; ++Pass) {
    EXPECT_EQ(Result.Pauses[Pass].Units, 25U) << Pass;
  }
  const ScreenShot& AfterFirstPass = Result.Pauses[3].Screen;
  for (int Row = 1; Row <= 25; ++Row) {
    EXPECT_EQ(AfterFirstPass.TextAt(Row, 1, 1), " ");
    EXPECT_EQ(AfterFirstPass.AttrAt(Row, 1), 0xFF);
    EXPECT_EQ(AfterFirstPass.AttrAt(Row, 2), Closing.AttrAt(Row, 2));
  }
  auto ExpectWhole = [](const ScreenShot& Screen, int FromRow, int ToRow, std::uint8_t Attribute) {
    for (int Row = FromRow; Row <= ToRow; ++Row) {
      EXPECT_EQ(Screen.Rows[Row - 1], std::string(80, ' ')) << Row;
      for (int Column = 1; Column <= 80; ++Column) {
        EXPECT_EQ(Screen.AttrAt(Row, Column), Attribute) << Row << "," << Column;
      }
    }
  };
  ExpectWhole(Result.Pauses[10].Screen, 1, 25, 0xFF);
  ExpectWhole(Result.Pauses[18].Screen, 1, 25, 0x1F);
  ExpectWhole(Result.Final, 1, 24, 0x0F);
  ExpectWhole(Result.Final, 25, 25, Restored);
  EXPECT_TRUE(Result.CursorShown);
  EXPECT_EQ(Result.CursorRow, 1);
  EXPECT_EQ(Result.CursorColumn, 1);
}

}  // namespace
}  // namespace run_test
