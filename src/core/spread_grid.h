#pragma once
// The run's grid spread over several threads and computed two points at a time, while
// what the user sees stays that of the one-thread grid: the same values, the pivot
// warnings in point order, and the error of the first failing point after the warnings
// of every point before it.

#include <cstdint>
#include <span>

#include "core/notifier.h"
#include "core/spectrum_model.h"

namespace vorlamm {

// How a grid is computed.
struct GridPlan {
  // Threads that compute, the calling thread included.
  int threads = 1;
  // Two grid points per pass through the kernel, their substitutions interleaved.
  bool twoPointsAtATime = true;
};

// Returns how many threads a grid of `points` points of n sites can keep busy long
// enough to repay starting them: 1 for small grids, at most `available`.
int gridThreadsWorthUsing(std::int32_t n, std::int32_t points, int available);

// Computes what computeSpectrumOnGrid computes, with the same notices and error in the
// same order, as `plan` says. Worker threads compute on models of their own (twins of
// `model`) and only record, per point, its value and warnings or that it failed; the
// calling thread then shows the warnings point by point and replays the first failing
// point checked, so the notifier is only ever called on the calling thread. One thread
// computing one point at a time is computeSpectrumOnGrid itself.
void computeSpectrumOnGridSpread(SpectrumModel& model, double D_nyu, double nyu2, std::int32_t points,
                                 std::span<double> nyu, std::span<double> Spect, Notifier& notifier,
                                 const GridPlan& plan);

}  // namespace vorlamm
