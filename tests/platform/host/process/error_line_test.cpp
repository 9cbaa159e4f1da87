// Error lines for the terminal: control bytes as \xNN, code page 437 bytes as their glyphs
// where the locale can show them, host paths as printable UTF-8 only, one line each.
#include "platform/host/process/error_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets LC_ALL for the test and puts the old value back.
class LocaleTest : public ::testing::Test {
 protected:
  LocaleTest() {
    if (const char* Old = std::getenv("LC_ALL")) {
      Saved = Old;
    }
  }
  ~LocaleTest() override {
    if (Saved) {
      setenv("LC_ALL", Saved->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  static void Use(const char* Locale) { setenv("LC_ALL", Locale, 1); }
  std::optional<std::string> Saved;
};

struct LineCase {
  const char* Name;
  std::string DosText;
  std::string HostPath;
  std::string Utf8;   // shown under C.UTF-8
  std::string Plain;  // shown under C
};

TEST_F(LocaleTest, EveryByteThatCouldReachTheTerminalRawIsShownAsItsCode) {
  const LineCase Cases[] = {
      {"hostile SM line", "kalmex: Path not found: GT\x1B]2;title\x07\x1B[?1049h\x1B[?25l", "",
       "kalmex: Path not found: GT\\x1B]2;title\\x07\\x1B[?1049h\\x1B[?25l\n",
       "kalmex: Path not found: GT\\x1B]2;title\\x07\\x1B[?1049h\\x1B[?25l\n"},
      {"line ends, NUL and DEL", std::string("a\r\nb\0c\x7F", 7), "", "a\\x0D\\x0Ab\\x00c\\x7F\n",
       "a\\x0D\\x0Ab\\x00c\\x7F\n"},
      {"code page 437 letters and lines", "C:\\GT\\\xE1\xB3\xFF", "",
       "C:\\GT\\\xC3\x9F\xE2\x94\x82\xC2\xA0\n", "C:\\GT\\\\xE1\\xB3\\xFF\n"},
      {"printable UTF-8 host path", "x", "/srv/bbs/m\xC3\xBCller", "x (/srv/bbs/m\xC3\xBCller)\n",
       "x (/srv/bbs/m\\xC3\\xBCller)\n"},
      {"host path bytes that are no printable UTF-8", "x", "/a\xC3/\xC2\x9B[2J/\x1B[?25l/\xFF",
       "x (/a\\xC3/\\xC2\\x9B[2J/\\x1B[?25l/\\xFF)\n",
       "x (/a\\xC3/\\xC2\\x9B[2J/\\x1B[?25l/\\xFF)\n"},
  };
  for (const LineCase& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Use("C.UTF-8");
    EXPECT_EQ(host::TerminalSafeErrorLine(Each.DosText, Each.HostPath), Each.Utf8);
    Use("C");
    EXPECT_EQ(host::TerminalSafeErrorLine(Each.DosText, Each.HostPath), Each.Plain);
  }
}

}  // namespace
