// File content quoted in messages: printable text as it is, everything else escaped, long
// text cut.

#include "files/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "files/column_text_reader.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

TEST(QuotedText, EscapesWhatATerminalWouldNotShow) {
  struct Case {
    const char* name;
    // A std::string, not a const char*, so that the row with a NUL byte keeps what follows it.
    std::string text;
    std::string printable;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\xB0"
  // directly followed by "C" would be read as one escape. Invalid UTF-8 is expected escaped byte
  // by byte, so the four bytes beyond U+10FFFF give four escapes.
  const Case cases[] = {
      {"empty", "", ""},
      {"printable ASCII, quote and backslash", "1.5e-3 'x' C:\\data", "1.5e-3 'x' C:\\data"},
      {"NUL, tab, CR, LF", std::string("a\0b\t\r\n", 6), "a\\x00b\\x09\\x0D\\x0A"},
      {"escape sequence and DEL", "\x1B[31mred\x7F", "\\x1B[31mred\\x7F"},
      {"UTF-8: degree sign, Japanese, emoji",
       "25 \xC2\xB0"
       "C \xE6\x95\xB0 \xF0\x9F\x98\x80",
       "25 \xC2\xB0"
       "C \xE6\x95\xB0 \xF0\x9F\x98\x80"},
      {"Latin-1 letters are no UTF-8",
       "caf\xE9 25 \xB0"
       "C",
       "caf\\xE9 25 \\xB0"
       "C"},
      {"C1 control U+0085",
       "a\xC2\x85"
       "b",
       "a\\xC2\\x85"
       "b"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a character cut short at the end", "ab\xE6\x95", "ab\\xE6\\x95"},
      {"a stray continuation byte", "\x80x", "\\x80x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printableText(c.text), c.printable);
    // Only the outer quotes are added; a quote inside the text stays as it is.
    EXPECT_EQ(quotedText(c.text), "'" + c.printable + "'");
  }
}

TEST(QuotedText, CutsLongTextAfterItsCharacters) {
  // Text of exactly the limit stays whole; one character more is cut back to the limit, and the
  // dots come on top of it.
  const std::string sixty(kQuotedCharacters, '7');
  EXPECT_EQ(printableText(sixty), sixty);
  EXPECT_EQ(printableText(sixty + "8"), sixty + "...");
  // A stray byte and a UTF-8 character count as one character each.
  const std::string bytes(kQuotedCharacters + 5, '\x01');
  // The limit counts characters of the input: each kept byte here becomes four in the result.
  std::string escaped;
  for (std::size_t i = 0; i < kQuotedCharacters; ++i) escaped += "\\x01";
  EXPECT_EQ(printableText(bytes), escaped + "...");
  // Two bytes per character, so a cut that counted bytes would keep only half of these.
  std::string degrees;
  for (std::size_t i = 0; i < kQuotedCharacters; ++i) degrees += "\xC2\xB0";
  EXPECT_EQ(printableText(degrees + "\xC2\xB0"), degrees + "...");
}

// The text-column reader quotes a field that is no number through the same escaping.
TEST(QuotedText, TheColumnReaderQuotesFieldsEscaped) {
  EXPECT_THROW_MSG(parseNumberRows(std::string("1 2\n3 \x01\xFE\0", 9), "f.txt", 2, 2), DataFileError,
                   "f.txt:2: '\\x01\\xFE\\x00' is not a number");
}

}  // namespace
