#pragma once
// What the workbench's spin-system editor does to the numbers, apart from any widget: the
// system New starts from, adding and removing a site with its pairs, the range drawn when
// no spectrum is shown, and the reasons it gives for a file it cannot read. No Qt.

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "base/run_limits.h"
#include "files/spin_system_values.h"

namespace vorlamm {

// The most sites a spin system of the editor has, as many as a run takes; the fewest is one.
inline constexpr std::size_t kMostEditedSites = kMaxSites;

// Returns the system New starts from: two equally populated sites 0.5 ppm apart at 400 MHz
// exchanging with coefficient 1.
SpinSystemValues defaultSpinSystem();

// Returns the system with `site` appended; its pairs with the other sites get coefficient 0.
SpinSystemValues withSiteAdded(const SpinSystemValues& system, const SiteValues& site);

// Returns the system without site `index` (from 0) and the pairs it belongs to; the other
// pairs keep their coefficients.
SpinSystemValues withSiteRemoved(const SpinSystemValues& system, std::size_t index);

// Returns a site to append: 0.5 ppm above the last one, with its population and T2.
SiteValues nextSite(const SpinSystemValues& system);

// Returns a ppm range (high, low) around the shifts, half their spread and at least
// 0.5 ppm beyond the outermost ones, rounded outwards to tenths.
std::pair<double, double> rangeAroundShifts(const SpinSystemValues& system);

// Returns why a spin-system file cannot be opened, for "FILE: reason": the exception that
// reading it or normalising its populations raised.
std::string spinSystemReadReason(const std::exception& error);

// Returns why the model cannot be computed, from the exception its computation raised.
std::string modelFailureReason(const std::exception& error);

}  // namespace vorlamm
