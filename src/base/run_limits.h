#pragma once
// The limits of a calculation run, which every program and message states from here.

namespace vorlamm {

// The capacity of the frequency grid and of the spectrum: the most points a run computes.
inline constexpr int max_points = 10000;
// The most sites a run takes: their coefficients must fit the 100-value store.
inline constexpr int kMaxSites = 14;

}  // namespace vorlamm
