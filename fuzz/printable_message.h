#pragma once
// What a refusal of outside input may print: words, never the input's raw bytes. A message
// that quotes the input escapes its control characters, so a message holding one is a fault.

#include <cstdlib>
#include <exception>
#include <string_view>

// Aborts when the error's message holds a control character (a byte below 0x20, or DEL).
inline void requirePrintableMessage(const std::exception& error) {
  for (const char c : std::string_view(error.what())) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) std::abort();
  }
}
