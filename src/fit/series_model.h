#pragma once
// One spectrum of a temperature series as the series fit models it: the fast lineshape at
// the rate the activation parameters give for its temperature, with the site shifts that
// drift with temperature and the spectrum's own extras (offset, extra width, zero-order
// phase), before its intensity scale and baseline.

#include <array>
#include <span>
#include <vector>

#include "core/spin_system.h"
#include "fit/series_activation.h"
#include "model/fast_lineshape.h"

namespace vorlamm {

// What a series fit varies beyond the activation parameters and each spectrum's scale and
// baseline.
struct SeriesFreedoms {
  bool shift = false;  // per spectrum: one offset in Hz for all sites
  bool width = false;  // per spectrum: one extra line width in Hz for all sites
  bool phase = false;  // per spectrum: a zero-order phase
  bool drift = false;  // shared: each site's shift moves linearly with temperature
};

// Where the fitted quantities lie in the parameter blocks: the shared activation block
// (theta), the shared drift block and each spectrum's block of extras.
//
// The drift block holds one coefficient per site in ppm/K, or, when each spectrum has
// its own offset, sites - 1 coefficients along an orthonormal basis of drifts that sum to
// zero: a drift common to all sites is an offset that changes with temperature, which the
// offsets already take, and would leave the fit without a unique answer.
class SeriesLayout {
 public:
  SeriesLayout(const SeriesFreedoms& free, int sites);

  const SeriesFreedoms& free() const { return free_; }
  int sites() const { return sites_; }
  int driftSize() const { return driftSize_; }
  int extrasSize() const { return extrasSize_; }
  // Index of each extra in a spectrum's block, -1 when it is not fitted.
  int shiftIndex() const { return shiftIndex_; }
  int widthIndex() const { return widthIndex_; }
  int phaseIndex() const { return phaseIndex_; }
  // Returns whether the drifts are fitted about their mean.
  bool driftAboutMean() const { return free_.drift && free_.shift; }
  // Returns the site drift of site j per unit of drift coefficient k: a sites x driftSize
  // matrix row by row.
  double driftBasis(int site, int coefficient) const {
    return basis_[static_cast<std::size_t>(site * driftSize_ + coefficient)];
  }
  // Returns each site's drift in ppm/K for the drift block's values.
  std::vector<double> siteDrifts(std::span<const double> drift) const;

 private:
  SeriesFreedoms free_;
  int sites_;
  int driftSize_ = 0;
  int extrasSize_ = 0;
  int shiftIndex_ = -1, widthIndex_ = -1, phaseIndex_ = -1;
  std::vector<double> basis_;
};

// The values of every parameter block of a series fit.
struct SeriesParameters {
  std::array<double, 2> activation{};       // theta (fit/series_activation.h)
  std::vector<double> drift;                // the drift block
  std::vector<std::vector<double>> extras;  // each spectrum's extras
};

// Computes model spectra of the spectra of one series.
class SeriesSpectrumModel {
 public:
  SeriesSpectrumModel(const SpinSystemFile& system, ActivationModel activation, SeriesLayout layout);

  const ActivationModel& activation() const { return activation_; }
  const SeriesLayout& layout() const { return layout_; }

  // Returns the fast model's parameters for a spectrum at T kelvin.
  ModelParameters parametersAt(const double* activation, const double* drift, const double* extras,
                               double T) const;

  // Computes the spectrum at T kelvin at `frequencies` (Hz) into `values`: the absorption,
  // or with a free phase phi, cos(phi) absorption + sin(phi) dispersion. `dispersion` is
  // scratch of the same size, used only with a free phase. Throws what the model throws.
  void compute(FastLineshape& model, const double* activation, const double* drift, const double* extras,
               double T, std::span<const double> frequencies, std::span<double> values,
               std::span<double> dispersion) const;

 private:
  double Larmour_;
  ActivationModel activation_;
  SeriesLayout layout_;
};

}  // namespace vorlamm
