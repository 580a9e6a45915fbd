#pragma once
// Text split into lines for the readers of spectrometer files, which end lines in LF,
// CR LF or a lone CR depending on the system that wrote them. The line record and the
// trimming of blanks are the text-column reader's.

#include <string_view>
#include <vector>

#include "files/column_text_reader.h"

namespace vorlamm {

// Splits text at LF, CR LF and lone CR; the views point into `text`.
std::vector<TextLine> splitTextLines(std::string_view text);

}  // namespace vorlamm
