/*
 * Maps the parameter blocks of a series fit to the lineshape parameters of one spectrum and
 * evaluates that lineshape. The layout turns the chosen freedoms into block sizes, indices and a
 * basis for the site drifts; the model reads raw pointers through those numbers without checking
 * lengths. The caller must therefore size its blocks with the same layout.
 */
#include "fit/series_model.h"

#include <cmath>

namespace vorlamm {

SeriesLayout::SeriesLayout(const SeriesFreedoms& free, int sites) : free_(free), sites_(sites) {
  // Indices follow the order shift, width, phase without gaps: with shift and phase free they are
  // 0 and 1, the width's stays -1 and the block holds two values.
  if (free.shift) shiftIndex_ = extrasSize_++;
  if (free.width) widthIndex_ = extrasSize_++;
  if (free.phase) phaseIndex_ = extrasSize_++;
  if (!free.drift || sites < 1) return;
  const auto n = static_cast<std::size_t>(sites);
  if (!free.shift) {
    driftSize_ = sites;
    basis_.assign(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) basis_[j * n + j] = 1;
    return;
  }
  // Helmert's contrasts: column k (from 1) is 1 on the first k sites and -k on site k+1,
  // divided by sqrt(k (k+1)); the columns are orthonormal and each sums to zero.
  driftSize_ = sites - 1;
  // A single site leaves no contrast, so the drift block stays empty. Three sites give the columns
  // (1, -1, 0)/√2 and (1, 1, -2)/√6.
  const auto m = static_cast<std::size_t>(driftSize_);
  basis_.assign(n * m, 0.0);
  for (std::size_t k = 1; k <= m; ++k) {
    const double norm = std::sqrt(static_cast<double>(k * (k + 1)));
    for (std::size_t j = 0; j < k; ++j) basis_[j * m + (k - 1)] = 1 / norm;
    basis_[k * m + (k - 1)] = -static_cast<double>(k) / norm;
  }
}

namespace {

// Returns basis times the coefficients from `first` on, per site.
std::vector<double> alongBasis(const SeriesLayout& layout, std::span<const double> block, int first) {
  std::vector<double> d(static_cast<std::size_t>(layout.sites()), 0.0);
  for (int j = 0; j < layout.sites() && layout.driftSize() > 0; ++j) {
    for (int k = 0; k < layout.driftSize(); ++k)
      d[static_cast<std::size_t>(j)] += layout.driftBasis(j, k) * block[static_cast<std::size_t>(first + k)];
  }
  return d;
}

}  // namespace

// Skips the corrections: with two coefficients each, those are block[0..1] and the drifts
// block[2..3].
std::vector<double> SeriesLayout::siteDrifts(std::span<const double> drift) const {
  return alongBasis(*this, drift, driftSize_);
}

std::vector<double> SeriesLayout::siteCorrections(std::span<const double> drift) const {
  return alongBasis(*this, drift, 0);
}

SeriesSpectrumModel::SeriesSpectrumModel(const SpinSystemFile& system, ActivationModel activation,
                                         SeriesLayout layout, double shiftsAt)
    : Larmour_(system.Larmour), shifts_(system.shifts), shiftsAt_(shiftsAt), activation_(activation), layout_(std::move(layout)) {}

ModelParameters SeriesSpectrumModel::parametersAt(const double* activation, const double* drift,
                                                  const double* extras, double T) const {
  ModelParameters p;
  // The activation model gives the logarithm, so the rate cannot turn negative whatever theta is
  // tried.
  p.rate = std::exp(activation_.logRate({activation[0], activation[1]}, T).value);
  if (layout_.shiftIndex() >= 0) p.shift = extras[layout_.shiftIndex()];
  if (layout_.widthIndex() >= 0) p.width = extras[layout_.widthIndex()];
  if (layout_.phaseIndex() >= 0) p.phase = extras[layout_.phaseIndex()];
  // Without a fitted drift the pointer is not read, so it may be null.
  if (layout_.driftSize() > 0) {
    // (ppm + ppm/K times K from the reference temperature) times MHz: Hz.
    const std::span<const double> block{drift, static_cast<std::size_t>(layout_.sharedSize())};
    const std::vector<double> corrections = layout_.siteCorrections(block);
    p.siteShifts = layout_.siteDrifts(block);
    // At 400 MHz and 20 K above the reference, a correction of 0.01 ppm and a drift of 0.001 ppm/K
    // give (0.01 + 0.02) × 400 = 12 Hz.
    for (std::size_t j = 0; j < p.siteShifts.size(); ++j)
      p.siteShifts[j] = (corrections[j] + p.siteShifts[j] * (T - shiftsAt_)) * Larmour_;
  }
  return p;
}

void SeriesSpectrumModel::compute(FitLineshape& model, const double* activation, const double* drift,
                                  const double* extras, double T, std::span<const double> frequencies,
                                  std::span<double> values, std::span<double> dispersion) const {
  model.computePhased(parametersAt(activation, drift, extras, T), frequencies, values, dispersion);
}

}  // namespace vorlamm
