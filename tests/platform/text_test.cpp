// The decimal appends of the text type: signs, the widest values, leading zeros and the cut
// at a text's capacity.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

template <uint32_t Capacity>
std::string Bytes(const Text<Capacity>& Source) {
  return std::string(Source.Bytes, Source.Length);
}

TEST(TextDigits, AppendsSignedAndZeroPaddedValuesCutAtTheCapacity) {
  struct Signed {
    int32_t Value;
    const char* Shown;
  };
  const Signed Values[] = {{0, "0"},
                           {7, "7"},
                           {-7, "-7"},
                           {1234567890, "1234567890"},
                           {INT32_MAX, "2147483647"},
                           {INT32_MIN, "-2147483648"}};
  for (const Signed& Each : Values) {
    Text<16> Target;
    Append(Target, "x");
    AppendDecimal(Target, Each.Value);
    EXPECT_EQ(Bytes(Target), std::string("x") + Each.Shown) << Each.Value;
  }

  struct Padded {
    uint32_t Value, Width;
    const char* Shown;
  };
  const Padded Pads[] = {{5, 2, "05"},
                         {0, 2, "00"},
                         {0, 0, "0"},
                         {123, 2, "123"},
                         {42, 12, "000000000042"},
                         {UINT32_MAX, 0, "4294967295"}};
  for (const Padded& Each : Pads) {
    Text<16> Target;
    AppendZeroPadded(Target, Each.Value, Each.Width);
    EXPECT_EQ(Bytes(Target), Each.Shown) << Each.Value << " to " << Each.Width;
  }

  // Only what fits is appended: the leading part of the figure.
  Text<4> Short;
  Append(Short, "a");
  AppendDecimal(Short, -12345);
  EXPECT_EQ(Bytes(Short), "a-12");
  Text<3> Narrow;
  AppendZeroPadded(Narrow, 7, 5);
  EXPECT_EQ(Bytes(Narrow), "000");
}

}  // namespace
