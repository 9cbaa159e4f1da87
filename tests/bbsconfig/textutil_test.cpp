// The in-place text cleaners used on BBS values.
#include "bbsconfig/textutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The byte count goes along with the pointer, so a zero byte inside the string does not end the
// text early.
template <uint32_t Capacity>
Text<Capacity> MakeText(const std::string& Bytes) {
  Text<Capacity> Result;
  Assign(Result, ByteView{Bytes.data(), static_cast<uint32_t>(Bytes.size())});
  return Result;
}

// Length alone bounds the copy, so zero bytes are compared too and whatever lies behind the text
// in its buffer is not.
template <uint32_t Capacity>
std::string Bytes(const Text<Capacity>& Value) {
  return std::string(Value.Bytes, Value.Length);
}

// The view borrows the string's storage, so the string has to outlive it; the case tables below
// do.
ByteView ViewOf(const std::string& Bytes) {
  return ByteView{Bytes.data(), static_cast<uint32_t>(Bytes.size())};
}

struct StripCase {
  std::string Line;
  std::string Set;
  std::string Expected;
};

TEST(StripChars, RemovesEveryCharacterOfTheSet) {
  // Both strings of the zero byte row carry explicit lengths, because a plain literal would end at
  // its first zero: four bytes go in and the two letters remain.
  const StripCase Cases[] = {
      {"Joe's Place +*", "+*", "Joe's Place "},
      {"*+a*b++c*", "+*", "abc"},
      {"No marks here", "+*", "No marks here"},
      {"\"The Board\"", "\"", "The Board"},
      {"+*+*", "+*", ""},
      {"", "+*", ""},
      {"kept as is", "", "kept as is"},
      {std::string("a\0b\0", 4), std::string("\0", 1), "ab"},
      {"\xB3\xC4x\xB3", "\xB3", "\xC4x"},
  };
  for (const StripCase& Case : Cases) {
    auto Line = MakeText<32>(Case.Line);
    const uint32_t Length = StripChars(Line, ViewOf(Case.Set));
    EXPECT_EQ(Bytes(Line), Case.Expected) << Case.Line;
    // The returned count has to agree with the shortened text, 3 for "abc" and 0 when every
    // character is removed.
    EXPECT_EQ(Length, Case.Expected.size()) << Case.Line;
  }
}

TEST(StripChars, LeavesBytesBeyondTheTextAlone) {
  // The text lies in a larger buffer: only its own bytes may be looked at or moved.
  Text<16> Line;
  Assign(Line, View("a+b+c+d+e+f+g+h"));
  // Shortening Length leaves "a+b" as the text while the other twelve of the fifteen assigned
  // bytes stay in the buffer behind it.
  Line.Length = 3;
  EXPECT_EQ(StripChars(Line, View("+")), 2U);
  EXPECT_EQ(Bytes(Line), "ab");
  // Index 2 is not checked: it belonged to the old text, and closing the gap may leave anything
  // there.
  EXPECT_EQ(std::string(Line.Bytes + 3, 12), "+c+d+e+f+g+h");
}

struct ReplaceCase {
  std::string Line;
  std::string Search;
  std::string Replacement;
  std::string Expected;
};

TEST(ReplaceChar, ReplacesEveryOccurrenceOfTheFirstSearchCharacter) {
  // An empty search or an empty replacement leaves the line unchanged, so this function never
  // deletes a character as StripChars does.
  const ReplaceCase Cases[] = {
      {"East_Leigh", "_", " ", "East Leigh"},
      {"_a__b_", "_", " ", " a  b "},
      {"no underscores", "_", " ", "no underscores"},
      {"", "_", " ", ""},
      {"x_y-z", "_-", " +", "x y-z"},  // only the first characters count
      {"x_y", "", " ", "x_y"},
      {"x_y", "_", "", "x_y"},
  };
  for (const ReplaceCase& Case : Cases) {
    auto Line = MakeText<32>(Case.Line);
    ReplaceChar(Line, ViewOf(Case.Search), ViewOf(Case.Replacement));
    EXPECT_EQ(Bytes(Line), Case.Expected) << Case.Line;
  }
}

}  // namespace
