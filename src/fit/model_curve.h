#pragma once
// The model spectrum the workbench draws: computed at given frequencies, on a grid of its
// own laid out as a calculation run lays out its grid, and laid over a measured spectrum
// with the scale and baseline that match it best. No Qt.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/spin_system.h"
#include "coupled/coupled_lineshape.h"

namespace vorlamm {

// Returns the model spectrum of `system` at the 1->2 rate `rate` (s^-1) at each frequency
// of `hz`. This is the one place that chooses the model the workbench draws: the fast
// model (model/fast_lineshape.h), which agrees with a calculation run of the same system,
// rate and frequencies to 1e-9 of the peak height, or for a coupled system
// (fit/coupled_model.h) the coupled model. Throws FloatError where the arithmetic fails.
std::vector<double> computeModelCurve(const SpinSystemFile& system, double rate, std::span<const double> hz);

// Returns the curve as above, computed under `control`: a coupled system, which may take
// minutes (coupled/coupled_lineshape.h), reports its progress through it and stops when
// its cancel flag is set, and then nothing is returned. The fast model of uncoupled sites
// takes moments and neither reports nor stops.
std::optional<std::vector<double>> computeModelCurve(const SpinSystemFile& system, double rate,
                                                     std::span<const double> hz,
                                                     const CoupledControl& control);

// Returns the frequencies in Hz of the grid a run lays out for the range from `fromPpm` to
// `toPpm` (the field values, unrounded) in `points` points at `mhz`, rising: the same
// doubles as the run's grid. Throws FloatError where the arithmetic fails (fewer than two
// points divide by zero).
std::vector<double> runGridFrequencies(long double fromPpm, long double toPpm, std::int32_t points,
                                       double mhz);

// The scale and baseline that lay a model curve over a measured one: scale * model + baseline.
struct OverlayScale {
  double scale = 1;
  double baseline = 0;
};

// Returns the least-squares scale and baseline of `model` against `measured` (same size);
// scale 1 and baseline 0 when the model is flat or there are fewer than two points.
OverlayScale overlayScale(std::span<const double> model, std::span<const double> measured);

}  // namespace vorlamm
