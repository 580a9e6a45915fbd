#pragma once
// Writes the spin-system file that the window's calculation run, vorlamm-calc and
// vorlamm-fit read: every number in its shortest text that reads back to the same double.

#include <string>

#include "files/spin_system_values.h"

namespace vorlamm {

// Returns the shortest decimal text (with "." and, where shorter, an exponent) that the
// spin-system reader and the data-file syntax read back to exactly `value`. `value` must
// be finite.
std::string shortestRealText(double value);

// Returns the bytes of the file: the count line "N sites" (or "N" and `title`, the text a
// file read had after its count, its leading word "site" or "sites" made to agree with N),
// the frequency line, one line
// per site (shift, population, T2, then its number as a note), the separator line and the
// coefficients, the pairs of one site a line. Lines end in CR LF, as the run's own files
// do. Throws InternalError when the coefficients do not number n(n-1)/2 and
// FileWriteError (naming `fileName`) for a number that is not finite.
std::string spinSystemText(const SpinSystemValues& system, const std::string& fileName = "spin system",
                           const std::string& title = "");

// Writes the file at `path` (UTF-8) through a temporary file beside it, renamed over the
// old file only once it is complete, so a failed save leaves the old file as it was.
// A symbolic link is followed. Throws FileWriteError naming the path and the reason.
// `title` is the count line's text after the count, as spinSystemText takes it.
void writeSpinSystemFile(const std::string& path, const SpinSystemValues& system, const std::string& title = "");

}  // namespace vorlamm
