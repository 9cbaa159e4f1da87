// Border characters by style and the rows of each window layout.
#include "screen/window_rows.h"

namespace {

// The character sets: single lines, double lines, the two mixed weights, and the two
// frames whose dividers take the other weight.
constexpr BorderCharacters SingleLines = {218, 191, 192, 217, 179, 196, 195, 180, 194,
                                          193, 197, 180, 195, 179, 196, 194, 193};
// The values are positional, so each set has to list its characters in the order in which
// BorderCharacters declares its fields.
constexpr BorderCharacters DoubleLines = {201, 187, 200, 188, 186, 205, 204, 185, 203,
                                          202, 206, 181, 198, 186, 205, 203, 202};
constexpr BorderCharacters DoubleSides = {214, 183, 211, 189, 186, 196, 199, 182, 210,
                                          208, 215, 180, 195, 186, 196, 210, 208};
constexpr BorderCharacters DoubleRims = {213, 184, 212, 190, 179, 205, 198, 181, 209,
                                         207, 216, 181, 198, 179, 205, 209, 207};
// The frame and its dividers have separate characters, which is what lets style 4 mix two line
// weights in one window.
constexpr BorderCharacters DoubleFrameSingleDividers = {201, 187, 200, 188, 186, 205, 199, 182, 209,
                                                        207, 197, 181, 198, 179, 196, 194, 193};
constexpr BorderCharacters SingleFrameDoubleDividers = {218, 191, 192, 217, 179, 196, 198, 181, 210,
                                                        208, 206, 180, 195, 186, 205, 203, 202};

// Sets rows From to To (inclusive) to Kind; rows outside the frame's array are left.
void SetRows(RowKind (&Rows)[MostFrameRows + 1], int32_t From, int32_t To, RowKind Kind) {
  // An empty range, To below From, writes nothing. Short frames rely on this: layout 1 with six
  // rows asks for blanks from 4 to 3, so its two dividers land next to each other on rows 3 and 4.
  for (int32_t Index = From; Index <= To; ++Index) {
    // The layouts compute rows without looking at the height, so a two-row frame still asks for a
    // divider on row 3. That entry lies past FrameRows and PaintRows never reads it.
    if (Index >= 0 && Index <= MostFrameRows) {
      Rows[Index] = Kind;
    }
  }
}

// Where a span of a layout starts or ends: a row counted from the top border (row 1), from the
// middle row m = n / 2, or from the bottom border (row n).
enum class RowBase : uint8_t { Top, Middle, Bottom };

struct RowMark {
  RowBase Base;
  int8_t Offset;
};

constexpr RowMark FromTop(int8_t Number) {
  return RowMark{RowBase::Top, Number};
}
constexpr RowMark FromMiddle(int8_t Offset) {
  return RowMark{RowBase::Middle, Offset};
}
constexpr RowMark FromBottom(int8_t Offset) {
  return RowMark{RowBase::Bottom, Offset};
}

int32_t RowAt(RowMark Mark, int32_t FrameRows) {
  const int32_t Base = Mark.Base == RowBase::Top      ? 0
                       : Mark.Base == RowBase::Middle ? FrameRows / 2
                                                      : FrameRows;
  return Base + Mark.Offset;
}

// Rows First to Last of one kind; a layout sets its spans in order, so on a frame too small
// for it a later span overwrites an earlier one.
struct RowSpan {
  RowMark First;
  RowMark Last;
  RowKind Kind = RowKind::None;
};

constexpr int32_t MostSpans = 7;

struct LayoutSpans {
  RowSpan Spans[MostSpans];
};

constexpr RowSpan One(RowMark Only, RowKind Kind) {
  return RowSpan{Only, Only, Kind};
}

// The rows of layouts 0 to 9.
constexpr LayoutSpans Layouts[10] = {
    // plain
    {{One(FromTop(1), RowKind::Top),
      {FromTop(2), FromBottom(-1), RowKind::Blank},
      One(FromBottom(0), RowKind::Bottom)}},
    // header and footer
    {{One(FromTop(1), RowKind::Top),
      One(FromTop(2), RowKind::Blank),
      One(FromTop(3), RowKind::Divider),
      {FromTop(4), FromBottom(-3), RowKind::Blank},
      One(FromBottom(-2), RowKind::Divider),
      One(FromBottom(-1), RowKind::Blank),
      One(FromBottom(0), RowKind::Bottom)}},
    // header
    {{One(FromTop(1), RowKind::Top),
      One(FromTop(2), RowKind::Blank),
      One(FromTop(3), RowKind::Divider),
      {FromTop(4), FromBottom(-1), RowKind::Blank},
      One(FromBottom(0), RowKind::Bottom)}},
    // footer
    {{One(FromTop(1), RowKind::Top),
      {FromTop(2), FromBottom(-3), RowKind::Blank},
      One(FromBottom(-2), RowKind::Divider),
      One(FromBottom(-1), RowKind::Blank),
      One(FromBottom(0), RowKind::Bottom)}},
    // two columns
    {{One(FromTop(1), RowKind::TopSplit),
      {FromTop(2), FromBottom(-1), RowKind::Split},
      One(FromBottom(0), RowKind::BottomSplit)}},
    // upper and lower part
    {{One(FromTop(1), RowKind::Top),
      {FromTop(2), FromMiddle(0), RowKind::Blank},
      One(FromMiddle(1), RowKind::Divider),
      {FromMiddle(2), FromBottom(-1), RowKind::Blank},
      One(FromBottom(0), RowKind::Bottom)}},
    // four panes
    {{One(FromTop(1), RowKind::TopSplit),
      {FromTop(2), FromMiddle(0), RowKind::Split},
      One(FromMiddle(1), RowKind::DividerCross),
      {FromMiddle(2), FromBottom(-1), RowKind::Split},
      One(FromBottom(0), RowKind::BottomSplit)}},
    // header over two columns
    {{One(FromTop(1), RowKind::Top),
      One(FromTop(2), RowKind::Blank),
      One(FromTop(3), RowKind::DividerDown),
      {FromTop(4), FromBottom(-1), RowKind::Split},
      One(FromBottom(0), RowKind::BottomSplit)}},
    // two columns over a footer
    {{One(FromTop(1), RowKind::TopSplit),
      {FromTop(2), FromBottom(-3), RowKind::Split},
      One(FromBottom(-2), RowKind::DividerUp),
      One(FromBottom(-1), RowKind::Blank),
      One(FromBottom(0), RowKind::Bottom)}},
    // header, two columns, footer
    {{One(FromTop(1), RowKind::Top),
      One(FromTop(2), RowKind::Blank),
      One(FromTop(3), RowKind::DividerDown),
      {FromTop(4), FromBottom(-3), RowKind::Split},
      One(FromBottom(-2), RowKind::DividerUp),
      One(FromBottom(-1), RowKind::Blank),
      One(FromBottom(0), RowKind::Bottom)}},
};

void AppendRepeated(RowText& Row, uint8_t Character, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; ++Index) {
    // The set values lie above 127, where a signed char turns negative; the cast keeps the byte
    // that goes to the screen.
    Append(Row, static_cast<char>(Character));
  }
}

// Ends, fill and middle of one row.
void AppendRow(RowText& Row, uint8_t First, uint8_t Fill, uint8_t Last, uint32_t Width) {
  // The row comes out Width + 2 characters long, because Width counts the interior only and the
  // two border cells are extra.
  Append(Row, static_cast<char>(First));
  AppendRepeated(Row, Fill, Width);
  Append(Row, static_cast<char>(Last));
}

// Builds a row with a divider in its interior, as long as AppendRow makes it for the same Width.
// The divider's place depends on Width alone, so the split rows of a window line up into one
// vertical line.
void AppendSplitRow(RowText& Row, uint8_t First, uint8_t Fill, uint8_t Middle, uint8_t Last,
                    uint32_t Width) {
  // The left column takes the spare cell of an even width.
  const uint32_t LeftCells = Width / 2;
  // One interior cell goes to the divider: a Width of 10 gives 5 + 1 + 4 and a Width of 9 gives 4
  // + 1 + 4. The test matters for a Width of 0, where the unsigned subtraction would wrap to a
  // huge count.
  const uint32_t RightCells = Width > LeftCells ? Width - LeftCells - 1 : 0;
  Append(Row, static_cast<char>(First));
  AppendRepeated(Row, Fill, LeftCells);
  // Without an interior there is no cell for the divider between the two borders.
  if (Width > 0) {
    Append(Row, static_cast<char>(Middle));
  }
  AppendRepeated(Row, Fill, RightCells);
  Append(Row, static_cast<char>(Last));
}

}  // namespace

// Returns a reference to one of the constant sets above, so it stays valid for the whole run and
// the caller must not expect a copy of its own.
const BorderCharacters& ChooseBorder(int16_t Style) {
  switch (Style) {
    case 1:
    // Styles 8 and 9 draw the same lines as style 1; they differ in the two colours that
    // ChooseTones picks in the painter.
    case 8:
    case 9:
      return DoubleLines;
    case 2:
      return DoubleSides;
    case 3:
      return DoubleRims;
    case 4:
      return DoubleFrameSingleDividers;
    case 5:
      return SingleFrameDoubleDividers;
    // Takes styles 0, 6 and 7, and also any value out of range.
    default:
      return SingleLines;
  }
}

void BuildLayoutRows(int16_t Layout, int32_t FrameRows, RowKind (&Rows)[MostFrameRows + 1]) {
  const LayoutSpans& Chosen = Layouts[Layout >= 0 && Layout <= 9 ? Layout : 0];
  SetRows(Rows, 0, MostFrameRows, RowKind::None);
  for (const RowSpan& Span : Chosen.Spans) {
    if (Span.Kind != RowKind::None) {
      SetRows(Rows, RowAt(Span.First, FrameRows), RowAt(Span.Last, FrameRows), Span.Kind);
    }
  }
}

void MakeRowText(RowKind Kind, const BorderCharacters& Border, uint32_t Width, RowText& Row) {
  // Callers reuse one Row for a whole window, so the previous text has to go first.
  Clear(Row);
  switch (Kind) {
    case RowKind::None:
      break;
    case RowKind::Top:
      AppendRow(Row, Border.TopLeft, Border.Horizontal, Border.TopRight, Width);
      break;
    case RowKind::TopSplit:
      AppendSplitRow(Row, Border.TopLeft, Border.Horizontal, Border.TopTee, Border.TopRight, Width);
      break;
    case RowKind::Blank:
      // The interior is written as real blanks, which is how painting a window erases what stood
      // beneath it.
      AppendRow(Row, Border.Vertical, ' ', Border.Vertical, Width);
      break;
    case RowKind::Split:
      AppendSplitRow(Row, Border.Vertical, ' ', Border.DividerVertical, Border.Vertical, Width);
      break;
    case RowKind::Divider:
      AppendRow(Row, Border.LeftTee, Border.DividerHorizontal, Border.RightTee, Width);
      break;
    case RowKind::DividerCross:
      AppendSplitRow(Row, Border.LeftTee, Border.DividerHorizontal, Border.Cross, Border.RightTee,
                     Width);
      break;
    case RowKind::DividerDown:
      AppendSplitRow(Row, Border.LeftTee, Border.DividerHorizontal, Border.DividerTop,
                     Border.RightTee, Width);
      break;
    case RowKind::DividerUp:
      AppendSplitRow(Row, Border.LeftTee, Border.DividerHorizontal, Border.DividerBottom,
                     Border.RightTee, Width);
      break;
    case RowKind::Bottom:
      AppendRow(Row, Border.BottomLeft, Border.Horizontal, Border.BottomRight, Width);
      break;
    case RowKind::BottomSplit:
      AppendSplitRow(Row, Border.BottomLeft, Border.Horizontal, Border.BottomTee,
                     Border.BottomRight, Width);
      break;
  }
}
