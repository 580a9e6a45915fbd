#include "files/quoted_text.h"

namespace vorlamm {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Returns the length of the well-formed UTF-8 character of two or more bytes that starts
// at `text`, or 0 when the bytes there form none: a stray continuation byte, an overlong
// form, a surrogate, a code point above U+10FFFF or a character cut short.
std::size_t multiByteLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // below: an overlong form
    if (lead == 0xED) high = 0x9F;  // above: a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // below: an overlong form
    if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!isContinuation(static_cast<unsigned char>(text[k]))) return 0;
  }
  return length;
}

void appendEscaped(std::string& out, std::string_view bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
}

}  // namespace

std::string printableText(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (characters == kQuotedCharacters) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[i++];
    } else if (const std::size_t length = byte >= 0x80 ? multiByteLength(text.substr(i)) : 0; length > 0) {
      const std::string_view character = text.substr(i, length);
      // U+0080 to U+009F, the C1 controls, are "\xC2\x80" to "\xC2\x9F" in UTF-8.
      const bool c1Control = byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (c1Control) {
        appendEscaped(out, character);
      } else {
        out += character;
      }
      i += length;
    } else {
      appendEscaped(out, text.substr(i, 1));
      ++i;
    }
    ++characters;
  }
  return out;
}

std::string quotedText(std::string_view text) {
  std::string quoted(1, '\'');
  quoted += printableText(text);
  quoted += '\'';
  return quoted;
}

}  // namespace vorlamm
