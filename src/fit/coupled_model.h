#pragma once
// Coupled spins in the fits. A coupled system (coupled/coupled_system.h) enters a fit as a
// SpinSystemFile whose sites are its spins, every spin of every species in file order,
// each with its species' T2 and population (divided by the sum over all spins of their
// species' populations, the weight the coupled model gives a spin), no exchange
// coefficients, and the coupled system itself in `coupled`. What the fits read of the
// sites (the spectrometer frequency, where the lines lie, the narrowest natural width)
// then holds for the coupled system, while its spectrum is the coupled model's
// (coupled/coupled_lineshape.h), in double precision: there is no extended-format path
// for coupled spins, so a fit's "exact" arithmetic computes the same model.
//
// The fits vary the rate, a common offset, an extra width and a zero-order phase of a
// coupled system as of any other, and a series' drift moves each spin as it moves a site;
// the couplings stay as the file gives them.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/spin_system.h"
#include "coupled/coupled_lineshape.h"
#include "coupled/coupled_system.h"
#include "model/fast_lineshape.h"

namespace vorlamm {

// Returns the spin system a fit takes for a coupled system: its spins as sites, the
// system in `coupled`. Throws InternalError for a system that findCoupledFault refuses.
SpinSystemFile coupledSpinSystem(CoupledSystem system);

// Reads the spin system at `path` as a fit takes it when its name says it is a coupled
// system (it ends in ".toml", coupled/coupled_file_name.h); returns nothing for any other
// path. Throws DataFileError naming the file, the line and the fault
// (coupled/coupled_file.h).
std::optional<SpinSystemFile> readCoupledSpinSystem(const std::string& path);

// The spectrum a fit computes for a spin system: the coupled model when the system is
// coupled, the fast model otherwise. One object per thread, as the models themselves.
class FitLineshape {
 public:
  // `threads` is what the coupled model may compute one spectrum on, 0 for as many as the
  // machine has; the fast model takes one.
  explicit FitLineshape(const SpinSystemFile& system, unsigned threads = 0);
  ~FitLineshape();
  FitLineshape(FitLineshape&&) noexcept;
  FitLineshape& operator=(FitLineshape&&) noexcept;

  // Returns whether the spectrum is the coupled model's.
  bool coupled() const { return coupled_ != nullptr; }

  // Computes cos(phase) absorption + sin(phase) dispersion into `values`, the absorption
  // alone when the phase is 0, as FastLineshape::computePhased does; `dispersion` is
  // scratch of the same size, used only with a phase. Throws FloatError when the
  // parameters give no finite spectrum, InternalError for buffers or site shifts of the
  // wrong size. A coupled system's computation reports its progress through `control` and
  // stops when its cancel flag is set, and then returns false (the values are incomplete);
  // its thread count, when 0, is the one given at construction. The fast model takes
  // moments and neither reports nor stops.
  bool computePhased(const ModelParameters& p, std::span<const double> frequenciesHz, std::span<double> values,
                     std::span<double> dispersion, const CoupledControl& control = {});

 private:
  std::unique_ptr<FastLineshape> fast_;
  std::unique_ptr<CoupledLineshape> coupled_;
  unsigned threads_ = 0;
};

}  // namespace vorlamm
