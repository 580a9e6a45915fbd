/*
 * Builds and edits spin-system values by copying, and turns caught exceptions into message text.
 * The edits leave their argument untouched and rebuild the whole coefficient list, because a
 * pair's place in it depends on the number of sites. They index the given coefficients unchecked,
 * so these must already hold pairCount(n) values. The two reason functions pick their wording by
 * the exception's dynamic type and fall back on its own what() text.
 */
#include "files/spin_system_editing.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "files/io_error.h"

namespace vorlamm {

namespace {

std::string floatFaultText(FloatFault fault) {
  switch (fault) {
    case FloatFault::InvalidOperation:
      return "an invalid operation";
    case FloatFault::DivisionByZero:
      return "a division by zero";
    case FloatFault::Overflow:
      return "an overflow";
  }
  return "a floating-point error";
}

}  // namespace

SpinSystemValues defaultSpinSystem() {
  SpinSystemValues system;
  system.mhz = 400;
  system.sites = {{3.0, 1.0, 0.1}, {3.5, 1.0, 0.1}};
  system.coefficients = {1.0};
  return system;
}

SpinSystemValues withSiteAdded(const SpinSystemValues& system, const SiteValues& site) {
  const std::size_t n = system.sites.size();
  SpinSystemValues added = system;
  added.sites.push_back(site);
  // Zeros fill every pair first, so those with the new site stay 0 while the loop copies the old
  // ones. Indices move with the count: pair (1,2), counted from 0, is at 2 among 3 sites but at 3
  // among 4.
  added.coefficients.assign(pairCount(n + 1), 0.0);
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b)
      added.coefficients[pairIndex(n + 1, a, b)] = system.coefficients[pairIndex(n, a, b)];
  }
  return added;
}

SpinSystemValues withSiteRemoved(const SpinSystemValues& system, std::size_t index) {
  const std::size_t n = system.sites.size();
  // This also covers an empty system, where n - 1 below would wrap around.
  if (index >= n) return system;
  SpinSystemValues removed = system;
  removed.sites.erase(removed.sites.begin() + static_cast<std::ptrdiff_t>(index));
  removed.coefficients.assign(pairCount(n - 1), 0.0);
  // Site j of the new system was site j, or j + 1 from the removed one on.
  const auto old = [index](std::size_t j) { return j < index ? j : j + 1; };
  // Written as a + 1 < n - 1 because n - 2 would wrap when the only site is removed and n is 1.
  for (std::size_t a = 0; a + 1 < n - 1; ++a) {
    for (std::size_t b = a + 1; b < n - 1; ++b) {
      // The mapping keeps a below b, as pairIndex requires. Removing site 1 of 3 makes the new
      // pair (0,1) the old pair (0,2), at index 1.
      removed.coefficients[pairIndex(n - 1, a, b)] = system.coefficients[pairIndex(n, old(a), old(b))];
    }
  }
  return removed;
}

SiteValues nextSite(const SpinSystemValues& system) {
  if (system.sites.empty()) return SiteValues{};
  SiteValues site = system.sites.back();
  site.shift += 0.5;
  return site;
}

std::pair<double, double> rangeAroundShifts(const SpinSystemValues& system) {
  if (system.sites.empty()) return {10.0, 0.0};
  double low = system.sites.front().shift, high = low;
  for (const SiteValues& site : system.sites) {
    low = std::min(low, site.shift);
    high = std::max(high, site.shift);
  }
  // The floor of 0.5 keeps the range from being empty for a single site. Shifts 3.0 and 3.5 have a
  // half spread of 0.25, so the margin is 0.5 and the range (4.0, 2.5).
  const double margin = std::max(0.5 * (high - low), 0.5);
  return {std::ceil((high + margin) * 10) / 10, std::floor((low - margin) * 10) / 10};
}

std::string spinSystemReadReason(const std::exception& error) {
  if (const auto* io = dynamic_cast<const IoError*>(&error)) {
    switch (io->code()) {
      case kFileNotFoundCode:
        return "cannot be opened: No such file or directory";
      case kPathNotFoundCode:
        return "cannot be opened: the name is too long or a folder on its path is missing";
      case kTooManyOpenFilesCode:
        return "cannot be opened: too many files are open";
      case kAccessDeniedCode:
        return "cannot be opened: access is denied or it is not a regular file";
      case kMalformedNumberCode:
        return "a number in it is malformed";
      default:
        return "cannot be read: I/O error " + std::to_string(io->code());
    }
  }
  if (dynamic_cast<const RangeError*>(&error) != nullptr) return "its site count is negative";
  if (dynamic_cast<const TooManySitesError*>(&error) != nullptr) {
    return "it has more than " + std::to_string(kMostEditedSites) + " sites";
  }
  if (const auto* fault = dynamic_cast<const FloatError*>(&error)) {
    // The reader throws Overflow for a real too large for a double; the other faults are put down
    // to dividing by the population sum.
    if (fault->fault() == FloatFault::Overflow) return "a number in it is beyond the range of doubles";
    return "its populations cannot be normalised (" + floatFaultText(fault->fault()) + "; do they sum to 0?)";
  }
  return error.what();
}

std::string modelFailureReason(const std::exception& error) {
  if (const auto* fault = dynamic_cast<const FloatError*>(&error)) {
    std::string reason = "the arithmetic failed with " + floatFaultText(fault->fault());
    reason += " (a population sum, T2 or spectrometer frequency of 0?)";
    return reason;
  }
  return error.what();
}

}  // namespace vorlamm
