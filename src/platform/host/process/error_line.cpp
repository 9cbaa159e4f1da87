// Error lines for the terminal: code page 437 bytes as their glyphs in the locale's
// encoding, host paths as printable UTF-8, everything else as \xNN.
#include "platform/host/process/error_line.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/host/dosapi/services.h"
#include "platform/host/terminal/cp437.h"

namespace host {

namespace {

// Gives two digits for every byte, the high half first: 1Bh becomes \x1B. The byte must be
// unsigned, or one from 80h up would index before the start of Digits.
void AppendEscaped(std::string& Shown, unsigned char Byte) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  Shown += "\\x";
  Shown += Digits[Byte >> 4];
  Shown += Digits[Byte & 0x0F];
}

bool IsPlainAscii(unsigned char Byte) {
  return Byte >= 0x20 && Byte < 0x7F;
}

// The user's character encoding (LC_CTYPE of the environment) for this thread while it
// lives, whatever the process's own locale is.
class UserEncoding {
 public:
  // Fails with a null locale when the environment names one that is not installed. The thread then
  // keeps the locale it has, and Utf8() says false.
  UserEncoding() : Own(newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    if (Own != static_cast<locale_t>(nullptr)) {
      Previous = uselocale(Own);
    }
  }
  ~UserEncoding() {
    // The previous locale goes back first, because a locale must not be freed while a thread uses
    // it.
    if (Own != static_cast<locale_t>(nullptr)) {
      uselocale(Previous);
      freelocale(Own);
    }
  }
  // A copy would free the same locale twice.
  UserEncoding(const UserEncoding&) = delete;
  UserEncoding& operator=(const UserEncoding&) = delete;

  bool Utf8() const {
    return Own != static_cast<locale_t>(nullptr) &&
           std::strcmp(nl_langinfo_l(CODESET, Own), "UTF-8") == 0;
  }

 private:
  locale_t Own;
  locale_t Previous = LC_GLOBAL_LOCALE;
};

void AppendDosText(std::string& Shown, std::string_view Text) {
  for (const char Byte : Text) {
    const auto Code = static_cast<unsigned char>(Byte);
    if (IsPlainAscii(Code)) {
      Shown += Byte;
      continue;
    }
    char Encoded[MB_LEN_MAX];
    // A new state for each byte keeps a failed conversion from affecting the next one.
    std::mbstate_t State{};
    // Control bytes and 7Fh skip the table and take the failure value, so they are escaped even
    // though code page 437 has glyphs for them. E1h becomes the two bytes C3h 9Fh under UTF-8, and
    // \xE1 in a locale without a sharp s.
    const std::size_t Length =
        Code >= 0x80 ? std::wcrtomb(Encoded, static_cast<wchar_t>(Cp437ToUnicode[Code]), &State)
                     : static_cast<std::size_t>(-1);
    if (Length == static_cast<std::size_t>(-1)) {
      AppendEscaped(Shown, Code);
    } else {
      Shown.append(Encoded, Length);
    }
  }
}

void AppendHostText(std::string& Shown, std::string_view Text, bool Utf8) {
  std::size_t At = 0;
  while (At < Text.size()) {
    const auto Code = static_cast<unsigned char>(Text[At]);
    if (IsPlainAscii(Code)) {
      Shown += Text[At++];
      continue;
    }
    wchar_t Character = 0;
    std::mbstate_t State{};
    // Reads one whole character in the thread's locale, so a UserEncoding must be alive here.
    // Without UTF-8 every byte from 80h is escaped.
    const std::size_t Length =
        Utf8 && Code >= 0x80 ? std::mbrtowc(&Character, Text.data() + At, Text.size() - At, &State)
                             : static_cast<std::size_t>(-1);
    // mbrtowc reports an invalid or a cut-off sequence as -1 or -2, which as a size_t exceed what
    // is left of the text, so one comparison catches both. Only one byte is escaped before the
    // next try, so a stray C3h before "(" costs only itself. An unprintable character such as C2h
    // 9Bh ends as \xC2\x9B.
    if (Length == 0 || Length > Text.size() - At || std::iswprint(Character) == 0) {
      AppendEscaped(Shown, Code);
      ++At;
      continue;
    }
    Shown.append(Text.substr(At, Length));
    At += Length;
  }
}

}  // namespace

std::string TerminalSafeErrorLine(std::string_view DosText, std::string_view HostPath) {
  // Must be made before the texts are converted and live until both are done, since wcrtomb,
  // mbrtowc and iswprint follow the thread's locale.
  const UserEncoding Encoding;
  std::string Shown;
  AppendDosText(Shown, DosText);
  if (!HostPath.empty()) {
    Shown += " (";
    AppendHostText(Shown, HostPath, Encoding.Utf8());
    Shown += ')';
  }
  // Added after the escaping, so this is the one line end in the result.
  Shown += '\n';
  return Shown;
}

void WriteKeptErrorLines() {
  for (const ErrorLine& Line : TakeErrorLines()) {
    std::fputs(TerminalSafeErrorLine(Line.Report, Line.HostNote).c_str(), stderr);
  }
}

}  // namespace host
