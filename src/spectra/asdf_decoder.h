#pragma once
// Decoding the data lines of a JCAMP-DX "(X++(Y..Y))" table: each line an abscissa and
// then ordinates in any of the format's number forms, which may be mixed on one line:
//   AFFN  plain numbers separated by blanks or commas ("1.5E+03"; an exponent needs its sign)
//   PAC   numbers that a sign separates ("+12-5+3")
//   SQZ   the first digit and the sign in one letter: "@" 0, "A".."I" 1..9, "a".."i" -1..-9
//   DIF   the difference from the ordinate before: "%" 0, "J".."R" 1..9, "j".."r" -1..-9
//   DUP   the value or difference before repeated, counted in all: "S".."Z" 1..8, "s" 9
// When a line ends with a difference, the next line starts with that last ordinate again
// as a check value (the DIF Y check); it is compared and not counted as a point.

#include <string>
#include <vector>

#include "spectra/text_lines.h"

namespace vorlamm {

// Returns the ordinates of a table's lines in order, without the check values. Stops
// with a DataFileError naming `file` and the line at an unknown character, a failed check,
// a line that starts with a difference, or when there would be more than `maxPoints`.
std::vector<double> decodeXyDataLines(const std::vector<TextLine>& lines, const std::string& file,
                                      std::size_t maxPoints);

}  // namespace vorlamm
