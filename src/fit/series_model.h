#pragma once
// One spectrum of a temperature series as the series fit models it: the fast lineshape at
// the rate the activation parameters give for its temperature, with the site shifts that
// drift with temperature and the spectrum's own extras (offset, extra width, zero-order
// phase), before its intensity scale and baseline.

#include <array>
#include <span>
#include <vector>

#include "core/spin_system.h"
#include "fit/coupled_model.h"
#include "fit/series_activation.h"
#include "model/fast_lineshape.h"

namespace vorlamm {

// What a series fit varies beyond the activation parameters and each spectrum's scale and
// baseline.
struct SeriesFreedoms {
  bool shift = false;  // per spectrum: one offset in Hz for all sites
  bool width = false;  // per spectrum: one extra line width in Hz for all sites
  bool phase = false;  // per spectrum: a zero-order phase
  bool drift = false;  // shared: each site's shift at the reference temperature and its drift
};

// Where the fitted quantities lie in the parameter blocks: the shared activation block
// (theta), the shared drift block and each spectrum's block of extras.
//
// With the drift free, each site's shift is s_j + o_j + d_j (T - T_ref): s_j the spin-system
// file's shift, read at the reference temperature T_ref, o_j its correction there (ppm)
// and d_j its drift (ppm/K). The drift block holds driftSize() coefficients of the
// corrections, then as many of the drifts, each set along the same basis: one coefficient
// per site, or, when each spectrum has its own offset, sites - 1 coefficients along an
// orthonormal basis of changes that sum to zero. A correction or a drift common to all
// sites is an offset (or an offset that changes with temperature), which the spectra's
// own offsets already take, and would leave the fit without a unique answer; so the
// spectra's offsets keep the referencing, and the sites' corrections and drifts only
// what moves the sites apart.
class SeriesLayout {
 public:
  SeriesLayout(const SeriesFreedoms& free, int sites);

  const SeriesFreedoms& free() const { return free_; }
  int sites() const { return sites_; }
  // Returns the number of coefficients of the corrections, and of the drifts.
  int driftSize() const { return driftSize_; }
  // Returns the size of the drift block: the corrections' coefficients, then the drifts'.
  int sharedSize() const { return 2 * driftSize_; }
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
  // Returns each site's drift in ppm/K for the drift block's values (sharedSize() of them).
  std::vector<double> siteDrifts(std::span<const double> drift) const;
  // Returns each site's correction at the reference temperature in ppm for the drift
  // block's values.
  std::vector<double> siteCorrections(std::span<const double> drift) const;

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
  std::vector<double> drift;                // the drift block: corrections, then drifts
  std::vector<std::vector<double>> extras;  // each spectrum's extras
};

// Computes model spectra of the spectra of one series.
class SeriesSpectrumModel {
 public:
  // `shiftsAt` is the reference temperature of the spin system's shifts, K.
  SeriesSpectrumModel(const SpinSystemFile& system, ActivationModel activation, SeriesLayout layout,
                      double shiftsAt);

  const ActivationModel& activation() const { return activation_; }
  double shiftsAt() const { return shiftsAt_; }
  // Returns site j's shift as the spin-system file gives it, ppm.
  double fileShift(int site) const { return shifts_[static_cast<std::size_t>(site)]; }
  const SeriesLayout& layout() const { return layout_; }

  // Returns the fast model's parameters for a spectrum at T kelvin.
  ModelParameters parametersAt(const double* activation, const double* drift, const double* extras,
                               double T) const;

  // Computes the spectrum at T kelvin at `frequencies` (Hz) into `values`: the absorption,
  // or with a free phase phi, cos(phi) absorption + sin(phi) dispersion. `dispersion` is
  // scratch of the same size, used only with a free phase. Throws what the model throws.
  void compute(FitLineshape& model, const double* activation, const double* drift, const double* extras,
               double T, std::span<const double> frequencies, std::span<double> values,
               std::span<double> dispersion) const;

 private:
  double Larmour_;
  std::vector<double> shifts_;
  double shiftsAt_;
  ActivationModel activation_;
  SeriesLayout layout_;
};

}  // namespace vorlamm
