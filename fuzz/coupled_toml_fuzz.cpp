// Fuzz target: the text of a coupled spin-system file through its reader. A DataFileError
// is an expected outcome. A system that reads must be written to text that reads back to
// the same text, and a small one (at most four spins in all) must give a spectrum at a few
// points, or a FloatError for numbers beyond the range of doubles.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "coupled/coupled_file.h"
#include "coupled/coupled_lineshape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorlamm::CoupledSystem system;
  try {
    system = vorlamm::parseCoupledSystem(text, "fuzz.toml");
  } catch (const vorlamm::DataFileError&) {
    return 0;
  }
  const std::string written = vorlamm::coupledSystemText(system);
  if (vorlamm::coupledSystemText(vorlamm::parseCoupledSystem(written, "written.toml")) != written) std::abort();

  std::size_t spins = 0;
  for (const vorlamm::CoupledSpecies& s : system.species) spins += s.spins.size();
  if (spins > 4) return 0;
  vorlamm::CoupledLineshape model(system);
  const std::vector<double> nu = {-1000, -1, 0, 0.5, 3, 1e4};
  std::vector<double> absorption(nu.size());
  vorlamm::CoupledParameters p;
  p.rate = 100;
  vorlamm::CoupledControl control;
  control.threads = 1;
  try {
    model.compute(p, nu, absorption, {}, control);
  } catch (const vorlamm::FloatError&) {
  }
  return 0;
}
