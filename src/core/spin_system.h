#pragma once
// A spin system read from its file alone, without the window's fields: for computations
// that choose their own frequencies and rate, such as fitting a measured spectrum.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/spin_system_values.h"

namespace vorlamm {

struct CoupledSystem;  // coupled/coupled_system.h

// The sites of one exchange problem as the file gives them, populations normalised.
struct SpinSystemFile {
  std::int32_t n = 0;
  double Larmour = 0;                // spectrometer frequency, MHz
  std::vector<double> shifts;        // ppm
  std::vector<double> P;             // populations divided by their sum
  std::vector<double> T2;            // s
  std::vector<double> coefficients;  // pair order (1,2), (1,3), ..., (n-1,n)
  // Set for a system of coupled spins: its spectrum is computed from it, and the sites
  // above only list its spins for what is read of them (fit/coupled_model.h).
  std::shared_ptr<const CoupledSystem> coupled = nullptr;
};

// Reads the spin-system file at `path` in one forward pass, in the order and with the
// arithmetic of a calculation run: each population divided by the sum of all, summed and
// divided in the extended format and stored as doubles. Raises the reader's I/O errors,
// RangeError for a negative count, TooManySitesError above kMaxSites, and FloatError for
// a failing sum or normalisation. Clears the float error flags first; sets no global.
SpinSystemFile readSpinSystemFile(const std::string& path);

// Reads the spin-system file at `path` as readSpinSystemFile does, keeping the numbers as
// written: the populations are not normalised. Raises the reader's I/O errors,
// RangeError for a negative count and TooManySitesError above kMaxSites.
SpinSystemValues readSpinSystemValues(const std::string& path);

// Returns the system that reading a file of these values gives: each population divided
// by the sum of all, summed and divided in the extended format as a run does. Throws
// FloatError when the sum or a quotient fails (all populations zero, say).
SpinSystemFile normalisedSpinSystem(const SpinSystemValues& values);

// Returns the site frequencies in Hz, each shift times the spectrometer frequency rounded
// once, as a run computes them; throws FloatError on overflow.
std::vector<double> siteFrequencies(const SpinSystemFile& system);

}  // namespace vorlamm
