#pragma once
// Text split into lines for the readers of spectrometer files, which end lines in LF,
// CR LF or a lone CR depending on the system that wrote them.

#include <string_view>
#include <vector>

namespace vorlamm {

// One line of a text without its line end, and its number from 1.
struct TextLine {
  std::string_view text;
  int number = 0;
};

// Splits text at LF, CR LF and lone CR; the views point into `text`.
std::vector<TextLine> splitTextLines(std::string_view text);

// Returns the text without blanks and tabs at its ends.
std::string_view trimBlanks(std::string_view text);

}  // namespace vorlamm
