#pragma once
// The reports of vorlamm-fit: readable text, or one JSON object for scripts. Values carry
// six significant digits and errors two in the text; JSON carries every number in its
// shortest exact form, and null for an error that could not be computed.

#include <optional>
#include <string>

#include "fit/activation.h"
#include "fit/rate_fit.h"

namespace vorlamm {

// The free energy of activation at the temperature of a rate fit.
struct RateAtTemperature {
  double T = 0;     // K
  FittedValue dG;   // kJ/mol
};

std::string rateReportText(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation);
std::string rateReportJson(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation);

std::string eyringReportText(const EyringResult& eyring);
std::string eyringReportJson(const EyringResult& eyring);

}  // namespace vorlamm
