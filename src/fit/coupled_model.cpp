/*
 * Lets coupled spins pass through fits that were built for exchanging sites. The system is
 * flattened into one site per spin and travels along whole as a shared constant, so the sites
 * serve the fit's bookkeeping while the spectrum comes from the coupled model. The presence of
 * that shared system decides at construction which of the two models is created, and each
 * computation follows that choice.
 */
#include "fit/coupled_model.h"

#include <cmath>
#include <utility>

#include "base/errors.h"
#include "coupled/coupled_file.h"
#include "coupled/coupled_file_name.h"
#include "coupled/coupled_lineshape.h"

namespace vorlamm {

SpinSystemFile coupledSpinSystem(CoupledSystem system) {
  checkCoupledSystem(system);
  double weight = 0;
  // Each spin carries its species' population, so dividing by this sum makes the site populations
  // add up to 1. Populations 0.6 with two spins and 0.4 with one give 1.6, hence sites of 0.375,
  // 0.375 and 0.25.
  for (const CoupledSpecies& s : system.species) weight += s.population * static_cast<double>(s.spins.size());
  SpinSystemFile sites;
  sites.Larmour = system.mhz;
  for (const CoupledSpecies& s : system.species) {
    for (const CoupledSpin& spin : s.spins) {
      sites.shifts.push_back(spin.ppm);
      sites.P.push_back(s.population / weight);
      sites.T2.push_back(s.t2);
    }
  }
  sites.n = static_cast<std::int32_t>(sites.shifts.size());
  sites.coefficients.assign(static_cast<std::size_t>(sites.n) * static_cast<std::size_t>(sites.n - 1) / 2, 0.0);
  // The system is moved from here, so this must stay after the loops that read its species.
  sites.coupled = std::make_shared<const CoupledSystem>(std::move(system));
  return sites;
}

std::optional<SpinSystemFile> readCoupledSpinSystem(const std::string& path) {
  if (!isCoupledSystemPath(path)) return std::nullopt;
  return coupledSpinSystem(readCoupledSystem(path));
}

FitLineshape::FitLineshape(const SpinSystemFile& system, unsigned threads) : threads_(threads) {
  if (system.coupled) {
    coupled_ = std::make_unique<CoupledLineshape>(*system.coupled);
  } else {
    fast_ = std::make_unique<FastLineshape>(system);
  }
}

FitLineshape::~FitLineshape() = default;
FitLineshape::FitLineshape(FitLineshape&&) noexcept = default;
FitLineshape& FitLineshape::operator=(FitLineshape&&) noexcept = default;

bool FitLineshape::computePhased(const ModelParameters& p, std::span<const double> frequenciesHz,
                                 std::span<double> values, std::span<double> dispersion,
                                 const CoupledControl& control) {
  if (fast_) {
    fast_->computePhased(p, frequenciesHz, values, dispersion);
    return true;
  }
  // The sites are the spins in file order, as the coupled model counts its spins.
  const CoupledParameters q{p.rate, p.shift, p.width, p.siteShifts};
  CoupledControl threaded = control;
  // A thread count set by the caller wins over the one from construction.
  if (threaded.threads == 0) threaded.threads = threads_;
  if (p.phase == 0) return coupled_->compute(q, frequenciesHz, values, {}, threaded);
  // A cancelled computation returns before the phase is applied, so the values are then neither
  // complete nor phased.
  if (!coupled_->compute(q, frequenciesHz, values, dispersion, threaded)) return false;
  const double c = std::cos(p.phase), s = std::sin(p.phase);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = c * values[i] + s * dispersion[i];
  return true;
}

}  // namespace vorlamm
