#pragma once
// The reports of vorlamm-fit: readable text, or one JSON object for scripts (written by
// nlohmann-json). Values carry six significant digits and errors two in the text; JSON
// carries every number in its shortest exact form, and null for a number that could not
// be computed or is not finite.

#include <optional>
#include <string>

#include "fit/activation.h"
#include "fit/rate_fit.h"

namespace vorlamm {

// The free energy of activation at the temperature of a rate fit.
struct RateAtTemperature {
  double T = 0;                   // K
  FittedValue dG;                 // kJ/mol
  std::string source = "option";  // where T came from: "data" (recorded in the spectrum) or "option"
};

// Returns the report of a rate fit as labelled lines, with the free energy of activation
// when the temperature is known.
std::string rateReportText(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation);
// Returns the report of a rate fit as one JSON object on lines of its own.
std::string rateReportJson(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation);

// Returns the report of an Eyring analysis as labelled lines.
std::string eyringReportText(const EyringResult& eyring);
// Returns the report of an Eyring analysis as one JSON object on lines of its own.
std::string eyringReportJson(const EyringResult& eyring);

}  // namespace vorlamm
