#pragma once
// A system of coupled spin-1/2 nuclei in exchange: one or more species (configurations of
// a molecule), each with its spins, shifts, scalar couplings, population and T2, and the
// exchange processes that carry magnetisation within a species (a permutation of its spins)
// or from one species to another (a map of the spins of one onto those of the other).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vorlamm {

// The most spins in one species and the most species a coupled system may hold. Eight
// spins give coherence blocks of up to 3920 elements, which a spectrum still completes in
// minutes; more would not.
inline constexpr std::size_t kMaxCoupledSpins = 8;
inline constexpr std::size_t kMaxCoupledSpecies = 4;

// One spin-1/2 nucleus of a species.
struct CoupledSpin {
  std::string name;  // unique within its species
  double ppm = 0;
};

// The scalar coupling of two spins of one species, by their indices (a != b). A weak
// coupling keeps only J Iz Iz; a strong one the whole J (IxIx + IyIy + IzIz).
struct CoupledCoupling {
  std::size_t a = 0, b = 0;
  double j = 0;  // Hz
  bool weak = false;
};

// One configuration of the molecule.
struct CoupledSpecies {
  std::string name;         // unique within the system
  double population = 1;    // relative, > 0
  double t2 = 1;            // s, > 0
  std::vector<CoupledSpin> spins;
  std::vector<CoupledCoupling> couplings;
};

// One exchange process at k times `coefficient`. Within a species (from == to), `map` is a
// permutation of its spins; between species, spin i of `from` becomes spin map[i] of `to`,
// and the reverse process at the rate that detailed balance gives follows by itself.
struct CoupledExchange {
  std::size_t from = 0, to = 0;
  std::vector<std::size_t> map;
  double coefficient = 1;

  bool mutual() const { return from == to; }
};

// A coupled spin system as its file states it.
struct CoupledSystem {
  std::string title;
  double mhz = 400;
  std::vector<CoupledSpecies> species;
  std::vector<CoupledExchange> exchanges;
};

// A fault of a coupled system and where it lies: the system as a whole, a species, or one
// spin, coupling or exchange (`item`) of species `species`.
struct CoupledFault {
  enum class Place { System, Species, Spin, Coupling, Exchange };
  std::string reason;
  Place place = Place::System;
  std::size_t species = 0, item = 0;
};

// Returns the first fault of a system, or nothing when it can be computed: a spectrometer
// frequency, population or T2 that is not positive, more species or spins than supported,
// a second species or spin of one name, a coupling of a spin with itself or a second one
// of the same pair, an exchange between species of different spin counts or with a map
// that is not one-to-one, a negative coefficient, a number that is not finite.
std::optional<CoupledFault> findCoupledFault(const CoupledSystem& system);

// Throws InternalError (base/errors.h) with the first fault of a system built in code.
void checkCoupledSystem(const CoupledSystem& system);

}  // namespace vorlamm
