/*
 * Scales a ppm axis to Hz in a reused buffer, then lets the wrapped model fill the caller's spans.
 */
#include "model/ppm_lineshape.h"

namespace vorlamm {

void PpmLineshape::compute(const ModelParameters& p, std::span<const double> ppm,
                           std::span<double> absorption, std::span<double> dispersion) {
  hz_.resize(ppm.size());
  const long double Larmour = model_.system().Larmour;
  // At 500 MHz, 2 ppm becomes 1000 Hz.
  for (std::size_t i = 0; i < ppm.size(); ++i) hz_[i] = static_cast<double>(ppm[i] * Larmour);
  model_.compute(p, hz_, absorption, dispersion);
}

}  // namespace vorlamm
