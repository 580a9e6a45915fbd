/*
 * Validates a coupled spin system from the outside in: its own numbers, then each species with its
 * spins and couplings, then the exchanges, stopping at the first fault. The order carries weight,
 * because later checks index spins and species whose counts and ranges earlier ones have tested.
 * One function returns the fault with its place, for a caller that wants to point at it; the other
 * turns the same answer into an exception.
 */
#include "coupled/coupled_system.h"

#include <cmath>
#include <algorithm>
#include <set>
#include <utility>

#include "base/errors.h"

namespace vorlamm {

namespace {

std::string inQuotes(const std::string& name) { return "'" + name + "'"; }

std::string spinCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " spin" : " spins"); }

}  // namespace

std::optional<CoupledFault> findCoupledFault(const CoupledSystem& system) {
  const auto fault = [](CoupledFault::Place place, std::size_t species, std::size_t item, std::string reason) {
    return CoupledFault{std::move(reason), place, species, item};
  };
  using Place = CoupledFault::Place;
  // NaN <= 0 is false, so the sign test alone would let a NaN through; isfinite stops it, here and
  // in the similar tests below.
  if (!std::isfinite(system.mhz) || system.mhz <= 0)
    return fault(Place::System, 0, 0, "the spectrometer frequency 'mhz' must be a positive number");
  if (system.species.empty()) return fault(Place::System, 0, 0, "the system has no species");
  if (system.species.size() > kMaxCoupledSpecies) {
    // The fault points at the first species over the limit: with 4 allowed, index 4 is the fifth,
    // which exists because the size is above 4.
    return fault(Place::Species, kMaxCoupledSpecies, 0,
                 std::to_string(system.species.size()) + " species; at most " +
                     std::to_string(kMaxCoupledSpecies) + " are supported");
  }
  std::set<std::string> speciesNames;
  for (std::size_t c = 0; c < system.species.size(); ++c) {
    const CoupledSpecies& s = system.species[c];
    const std::string name = "species " + inQuotes(s.name);
    if (!speciesNames.insert(s.name).second) return fault(Place::Species, c, 0, "a second " + name);
    if (!std::isfinite(s.population) || s.population <= 0)
      return fault(Place::Species, c, 0, "the population of " + name + " must be positive");
    if (!std::isfinite(s.t2) || s.t2 <= 0) return fault(Place::Species, c, 0, "the T2 of " + name + " must be positive");
    if (s.spins.empty()) return fault(Place::Species, c, 0, name + " has no spins");
    if (s.spins.size() > kMaxCoupledSpins) {
      return fault(Place::Spin, c, kMaxCoupledSpins,
                   name + " has " + spinCount(s.spins.size()) + "; at most " + std::to_string(kMaxCoupledSpins) +
                       " are supported");
    }
    // Built afresh for each species, so two species may both have a spin of the same name.
    std::set<std::string> spinNames;
    for (std::size_t i = 0; i < s.spins.size(); ++i) {
      if (!spinNames.insert(s.spins[i].name).second)
        return fault(Place::Spin, c, i, "a second spin " + inQuotes(s.spins[i].name) + " in " + name);
      if (!std::isfinite(s.spins[i].ppm))
        return fault(Place::Spin, c, i, "the shift of spin " + inQuotes(s.spins[i].name) + " is not a finite number");
    }
    std::set<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t k = 0; k < s.couplings.size(); ++k) {
      const CoupledCoupling& j = s.couplings[k];
      // Must come before the names are looked up below, which index the spins with a and b.
      if (j.a >= s.spins.size() || j.b >= s.spins.size())
        return fault(Place::Coupling, c, k, "a coupling of a spin that " + name + " does not have");
      const std::string& a = s.spins[j.a].name;
      const std::string& b = s.spins[j.b].name;
      if (j.a == j.b) return fault(Place::Coupling, c, k, "a coupling of spin " + inQuotes(a) + " with itself");
      // minmax puts the smaller index first, so couplings given as (0, 2) and (2, 0) give the same
      // key and the second is refused.
      if (!pairs.insert(std::minmax(j.a, j.b)).second)
        return fault(Place::Coupling, c, k, "a second coupling of " + inQuotes(a) + " and " + inQuotes(b));
      if (!std::isfinite(j.j))
        return fault(Place::Coupling, c, k,
                     "the coupling of " + inQuotes(a) + " and " + inQuotes(b) + " is not a finite number");
    }
  }
  // Exchanges belong to the system, not to one species, so their faults carry species 0 and the
  // index in system.exchanges as the item.
  for (std::size_t e = 0; e < system.exchanges.size(); ++e) {
    const CoupledExchange& x = system.exchanges[e];
    if (x.from >= system.species.size() || x.to >= system.species.size())
      return fault(Place::Exchange, 0, e, "an exchange with a species the system does not have");
    const CoupledSpecies& from = system.species[x.from];
    const CoupledSpecies& to = system.species[x.to];
    if (!std::isfinite(x.coefficient) || x.coefficient < 0)
      return fault(Place::Exchange, 0, e, "the coefficient of an exchange must be a number not below 0");
    if (from.spins.size() != to.spins.size()) {
      return fault(Place::Exchange, 0, e,
                   "species " + inQuotes(from.name) + " has " + spinCount(from.spins.size()) + " and species " +
                       inQuotes(to.name) + " " + spinCount(to.spins.size()) +
                       "; a map needs as many spins on both sides");
    }
    if (x.map.size() != from.spins.size())
      return fault(Place::Exchange, 0, e, "the map of an exchange must name every spin of " + inQuotes(from.name));
    // source[t] is the spin of `from` already mapped onto spin t of `to`; the spin count, which is
    // no valid index, marks t as free. With equal counts on both sides, a map in range and without
    // repeats reaches every target. For the map {1, 0, 1}, i = 0 sets source[1] = 0, i = 1 sets
    // source[0] = 1, and i = 2 finds source[1] taken, so spins 0 and 2 are reported.
    std::vector<std::size_t> source(to.spins.size(), from.spins.size());
    for (std::size_t i = 0; i < x.map.size(); ++i) {
      if (x.map[i] >= to.spins.size())
        return fault(Place::Exchange, 0, e, "a map onto a spin that " + inQuotes(to.name) + " does not have");
      if (source[x.map[i]] != from.spins.size()) {
        return fault(Place::Exchange, 0, e,
                     "the map is not one-to-one: " + inQuotes(from.spins[source[x.map[i]]].name) + " and " +
                         inQuotes(from.spins[i].name) + " both go to " + inQuotes(to.spins[x.map[i]].name));
      }
      source[x.map[i]] = i;
    }
  }
  return std::nullopt;
}

void checkCoupledSystem(const CoupledSystem& system) {
  // Only the reason goes into the exception; the fault's place is dropped.
  if (const std::optional<CoupledFault> fault = findCoupledFault(system)) throw InternalError(fault->reason);
}

}  // namespace vorlamm
