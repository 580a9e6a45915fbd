#pragma once
// The fast lineshape on a chemical-shift axis, as a viewer draws it.

#include <span>
#include <vector>

#include "model/fast_lineshape.h"

namespace vorlamm {

// Computes the model at chemical shifts in ppm: the frequency of a shift is ppm times the
// spectrometer frequency in MHz, rounded once as the site frequencies are, so that a
// shift equal to a site's falls on that site's frequency. Holds the frequencies of the
// last axis; one object per thread, like the model it wraps.
class PpmLineshape {
 public:
  explicit PpmLineshape(SpinSystemFile system) : model_(std::move(system)) {}

  // Returns the model at the frequencies.
  const FastLineshape& model() const { return model_; }

  // Returns whether the last compute solved per point (near a defective matrix).
  bool lastUsedDirectSolve() const { return model_.lastUsedDirectSolve(); }

  // Computes the absorption (and the dispersion when that span is not empty) at each
  // shift in ppm; the spans have ppm.size() elements. Throws as FastLineshape::compute.
  void compute(const ModelParameters& p, std::span<const double> ppm, std::span<double> absorption,
               std::span<double> dispersion = {});

 private:
  FastLineshape model_;
  std::vector<double> hz_;
};

}  // namespace vorlamm
