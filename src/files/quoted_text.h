#pragma once
// File content made fit to stand in a message. Whatever a file holds, a message that
// quotes it carries no control character and no byte that is not UTF-8 to the terminal
// or the error box: every message that quotes a file's text quotes it through here.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlamm {

// The most characters of a file's text that a message quotes; longer text is cut.
inline constexpr std::size_t kQuotedCharacters = 60;

// Returns the text with every character a terminal would not show as itself written as
// "\xNN", two hexadecimal digits a byte: the control characters (below 0x20, and DEL), the
// C1 controls U+0080 to U+009F, and bytes that do not form UTF-8, such as a Latin-1 "é"
// ("\xE9"). Printable ASCII and well-formed UTF-8 characters stay as they are. Text of
// more than kQuotedCharacters characters (a stray byte counts as one) is cut after that
// many, with "..." appended.
std::string printableText(std::string_view text);

// Returns printableText(text) between single quotes: how a message quotes a file's text.
std::string quotedText(std::string_view text);

}  // namespace vorlamm
