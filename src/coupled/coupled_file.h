#pragma once
// The coupled spin-system file: TOML, read and written with toml++. Its keys:
//   title = "..."                     optional
//   mhz = 400.0                       spectrometer frequency, MHz
//   [[species]]                       one table per species, in order
//   name, population (relative), t2 (s),
//   spins = [ { name = "Ha", ppm = 3.1 }, ... ],
//   couplings = [ { a = "Ha", b = "Hb", j = -12.5, weak = false }, ... ]   optional; weak optional
//   [[exchange]]                      optional, any number
//   either species = "...", permutation = { Ha = "Hb", Hb = "Ha" }    within a species
//   or     from = "...", to = "...", map = { H1 = "H1", ... }          species to species
//   coefficient = 1.0                 optional, default 1
// A key not listed is an error, so that a misspelt key is never ignored. Numbers may be
// written as integers or reals.

#include <string>
#include <string_view>

#include "coupled/coupled_file_name.h"
#include "coupled/coupled_system.h"

namespace vorlamm {

// Returns the system the text of a coupled spin-system file describes. Throws
// DataFileError (base/errors.h) whose message names `fileName`, the line and the fault: a
// TOML syntax error, an unknown or missing key, a value of the wrong kind, an unknown spin
// or species, and every fault findCoupledFault reports.
CoupledSystem parseCoupledSystem(std::string_view text, const std::string& fileName);

// Reads the coupled spin-system file at `path` (a regular file; UTF-8 path) as
// parseCoupledSystem reads its text. Throws DataFileError.
CoupledSystem readCoupledSystem(const std::string& path);

// Returns the TOML text of a system in the layout above, which parseCoupledSystem reads
// back to the same values: every number in its shortest exact form, texts quoted by
// toml++. Throws InternalError for a system that
// findCoupledFault refuses.
std::string coupledSystemText(const CoupledSystem& system);

// Writes the system to `path` through a temporary file beside it, renamed over the old
// file once complete. Throws FileWriteError naming the path and the reason.
void writeCoupledSystemFile(const std::string& path, const CoupledSystem& system);

}  // namespace vorlamm
