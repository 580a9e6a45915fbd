#include "core/spin_system.h"

#include "base/errors.h"
#include "base/float_env.h"
#include "core/calc_run.h"
#include "files/spin_system_reader.h"

namespace vorlamm {

SpinSystemFile readSpinSystemFile(const std::string& path) {
  clearFloatErrors();
  SpinSystemReader fin(path);
  SpinSystemFile s;

  s.n = fin.readInteger();
  fin.dropLine();
  if (s.n < 0) throw RangeError();
  if (s.n > kMaxSites) throw TooManySitesError(kMaxSites);
  const auto sites = static_cast<std::size_t>(s.n);
  s.shifts.resize(sites);
  s.P.resize(sites);
  s.T2.resize(sites);

  s.Larmour = fin.readReal();
  fin.dropLine();

  double totalP = 0;
  for (std::size_t j = 0; j < sites; ++j) {
    s.shifts[j] = fin.readReal();
    s.P[j] = fin.readReal();
    s.T2[j] = fin.readReal();
    fin.dropLine();
    totalP = storeChecked(static_cast<long double>(totalP) + s.P[j]);
  }
  for (std::size_t j = 0; j < sites; ++j) s.P[j] = storeChecked(static_cast<long double>(s.P[j]) / totalP);

  fin.dropLine();  // the separator line
  s.coefficients.resize(sites * (sites - (sites > 0 ? 1 : 0)) / 2);
  for (double& coefficient : s.coefficients) coefficient = fin.readReal();
  fin.close();
  return s;
}

std::vector<double> siteFrequencies(const SpinSystemFile& system) {
  std::vector<double> Ome(system.shifts.size());
  for (std::size_t j = 0; j < Ome.size(); ++j) {
    Ome[j] = storeChecked(static_cast<long double>(system.shifts[j]) * system.Larmour);
  }
  return Ome;
}

}  // namespace vorlamm
