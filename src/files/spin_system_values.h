#pragma once
// A spin system as its file holds it: the numbers as written, populations not yet
// normalised. What an editor shows and changes, and what the writer writes.

#include <cstddef>
#include <vector>

namespace vorlamm {

// One site's line of a spin-system file.
struct SiteValues {
  double shift = 0;       // ppm
  double population = 1;  // relative; reading the file divides it by the sum of all
  double T2 = 0.1;        // s

  friend bool operator==(const SiteValues&, const SiteValues&) = default;
};

// The numbers of a spin-system file in the order it holds them.
struct SpinSystemValues {
  double mhz = 400;  // spectrometer frequency
  std::vector<SiteValues> sites;
  // One per pair of sites in pair order (1,2), (1,3), ..., (n-1,n).
  std::vector<double> coefficients;

  friend bool operator==(const SpinSystemValues&, const SpinSystemValues&) = default;
};

// Returns the number of site pairs of n sites, n(n-1)/2.
inline std::size_t pairCount(std::size_t sites) { return sites * (sites > 0 ? sites - 1 : 0) / 2; }

// Returns the index in pair order of the pair of sites a < b, counted from 0, of n sites.
inline std::size_t pairIndex(std::size_t sites, std::size_t a, std::size_t b) {
  // Pairs (0, *) come first: n-1 of them, then n-2 pairs (1, *), and so on.
  return a * (2 * sites - a - 1) / 2 + (b - a - 1);
}

}  // namespace vorlamm
