/*
 * Reads spin systems from text files and prepares them for computing. The numbers are taken
 * strictly in sequence, so the order of the reads is the file's layout. One path divides the
 * populations by their sum as part of reading; the other keeps them as written, and
 * normalisedSpinSystem later applies the same arithmetic, so both routes end in the same
 * normalised arrays. siteFrequencies then turns the shifts into Hz.
 */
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
  // The sign is tested before the cast below, which would turn -1 into a huge unsigned count.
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
    // The running sum is rounded to double at each step, so normalisedSpinSystem must add in the
    // same site order to get the same bits. Populations 1 and 3 give totalP 4 and end as 0.25 and
    // 0.75.
    totalP = storeChecked(static_cast<long double>(totalP) + s.P[j]);
  }
  for (std::size_t j = 0; j < sites; ++j) s.P[j] = storeChecked(static_cast<long double>(s.P[j]) / totalP);

  fin.dropLine();  // the separator line
  // With no sites the subtraction must not wrap below zero, so it takes off 0 instead of 1. Three
  // sites give 3 * 2 / 2 = 3 coefficients.
  s.coefficients.resize(sites * (sites - (sites > 0 ? 1 : 0)) / 2);
  for (double& coefficient : s.coefficients) coefficient = fin.readReal();
  fin.close();
  return s;
}

SpinSystemValues readSpinSystemValues(const std::string& path) {
  clearFloatErrors();
  SpinSystemReader fin(path);
  SpinSystemValues values;

  const std::int32_t n = fin.readInteger();
  fin.dropLine();
  if (n < 0) throw RangeError();
  if (n > kMaxSites) throw TooManySitesError(kMaxSites);
  const auto sites = static_cast<std::size_t>(n);

  values.mhz = fin.readReal();
  fin.dropLine();
  values.sites.resize(sites);
  for (SiteValues& site : values.sites) {
    site.shift = fin.readReal();
    site.population = fin.readReal();
    site.T2 = fin.readReal();
    fin.dropLine();
  }
  fin.dropLine();  // the separator line
  values.coefficients.resize(pairCount(sites));
  for (double& coefficient : values.coefficients) coefficient = fin.readReal();
  fin.close();
  return values;
}

SpinSystemFile normalisedSpinSystem(const SpinSystemValues& values) {
  clearFloatErrors();
  SpinSystemFile s;
  const std::size_t sites = values.sites.size();
  if (sites > static_cast<std::size_t>(kMaxSites)) throw TooManySitesError(kMaxSites);
  if (values.coefficients.size() != pairCount(sites))
    throw InternalError("a spin system's coefficients do not match its sites");
  s.n = static_cast<std::int32_t>(sites);
  s.Larmour = values.mhz;
  double totalP = 0;
  for (const SiteValues& site : values.sites) {
    s.shifts.push_back(site.shift);
    s.P.push_back(site.population);
    s.T2.push_back(site.T2);
    totalP = storeChecked(static_cast<long double>(totalP) + site.population);
  }
  for (double& P : s.P) P = storeChecked(static_cast<long double>(P) / totalP);
  s.coefficients = values.coefficients;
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
