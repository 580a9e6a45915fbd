/*
 * Turns finished fit results into output: labelled text and a JSON object for a rate fit, and the
 * same pair for an Eyring analysis. The text functions add lines to a TextReport in printing
 * order, while the JSON ones fill a JsonObject and hand it to jsonText. Nothing is fitted here and
 * no state is shared, so a new result field appears only where a line is added for it.
 */
#include "fit/fit_report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "files/number_text.h"
#include "fit/report_json.h"
#include "fit/report_text.h"

namespace vorlamm {

namespace {

// The longest fixed label, "ΔG‡ at 298.15 K", shows as 15 characters but takes 18 bytes in UTF-8.
constexpr std::size_t kLabelWidth = 18;

}  // namespace

std::string rateReportText(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation) {
  TextReport r(kLabelWidth);
  r.value("rate", fit.rate, "s^-1");
  r.value("scale", fit.scale, "");
  r.value("baseline", fit.baseline, "");
  // An absent shift, extra width or phase gets no line at all, rather than a zero.
  if (fit.shift) r.value("shift", *fit.shift, "Hz");
  if (fit.width) r.value("extra width", *fit.width, "Hz");
  if (fit.phase) r.value("phase", *fit.phase, "°");
  r.line("rms residual", significantText(fit.rmsResidual, kReportValueDigits));
  r.line("points", std::to_string(fit.points));
  r.line("iterations", std::to_string(fit.iterations) + (fit.converged ? ", converged" : ", not converged"));
  r.line("model spectra", std::to_string(fit.evaluations));
  r.line("start rate", significantText(fit.startRate, kReportValueDigits) + " s^-1");
  if (activation) {
    // Any source other than "data" reads as an option here, so a new source string would need its
    // own wording.
    r.line("temperature", significantText(activation->T, kReportValueDigits) + " K, " +
                              (activation->source == "data" ? "recorded in the data" : "given as an option"));
    r.value("ΔG‡ at " + significantText(activation->T, kReportValueDigits) + " K", activation->dG, "kJ/mol");
  }
  return r.str();
}

std::string rateReportJson(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation) {
  JsonObject j;
  j["rate"] = jsonNumber(fit.rate.value);
  // An error that could not be computed keeps its key, with null as the value.
  j["rate_stderr"] = jsonNumber(fit.rate.error);
  j["log_rate_stderr"] = jsonNumber(fit.logRateError);
  j["scale"] = jsonNumber(fit.scale.value);
  j["scale_stderr"] = jsonNumber(fit.scale.error);
  j["baseline"] = jsonNumber(fit.baseline.value);
  j["baseline_stderr"] = jsonNumber(fit.baseline.error);
  // Unlike a missing error, a missing shift leaves out both of its keys, as do width, phase and
  // the activation block below; a script must test for the key first.
  if (fit.shift) {
    j["shift_hz"] = jsonNumber(fit.shift->value);
    j["shift_stderr"] = jsonNumber(fit.shift->error);
  }
  if (fit.width) {
    j["width_hz"] = jsonNumber(fit.width->value);
    j["width_stderr"] = jsonNumber(fit.width->error);
  }
  if (fit.phase) {
    j["phase_deg"] = jsonNumber(fit.phase->value);
    j["phase_stderr"] = jsonNumber(fit.phase->error);
  }
  j["rms_residual"] = jsonNumber(fit.rmsResidual);
  j["points"] = fit.points;
  j["iterations"] = fit.iterations;
  j["evaluations"] = fit.evaluations;
  j["converged"] = fit.converged;
  j["rate_at_limit"] = fit.rateAtLimit;
  j["start_rate"] = jsonNumber(fit.startRate);
  if (activation) {
    j["temperature_K"] = jsonNumber(activation->T);
    j["temperature_source"] = activation->source;
    j["dG_kJ_mol"] = jsonNumber(activation->dG.value);
    j["dG_stderr"] = jsonNumber(activation->dG.error);
  }
  return jsonText(j);
}

std::string eyringReportText(const EyringResult& eyring) {
  TextReport r(kLabelWidth);
  r.value("ΔH‡", eyring.dH, "kJ/mol");
  r.value("ΔS‡", eyring.dS, "J/(mol K)");
  // The temperature in this label is fixed text, so it has to change together with the one dG298
  // belongs to.
  r.value("ΔG‡ at 298.15 K", eyring.dG298, "kJ/mol");
  r.line("temperatures", significantText(eyring.lowestT, kReportValueDigits) + " to " +
                             significantText(eyring.highestT, kReportValueDigits) + " K, " +
                             std::to_string(eyring.points) + " points, " +
                             (eyring.weighted ? "weighted by the rates' errors" : "equal weights"));
  // A difference of logarithms has no unit: 0.05 means rates off by about 5 percent.
  r.line("rms residual", significantText(eyring.rmsResidual, kReportValueDigits) + " in ln(k/T)");
  return r.str();
}

std::string eyringReportJson(const EyringResult& eyring) {
  JsonObject j;
  j["dH_kJ_mol"] = jsonNumber(eyring.dH.value);
  j["dH_stderr"] = jsonNumber(eyring.dH.error);
  j["dS_J_mol_K"] = jsonNumber(eyring.dS.value);
  j["dS_stderr"] = jsonNumber(eyring.dS.error);
  j["dG298_kJ_mol"] = jsonNumber(eyring.dG298.value);
  j["dG298_stderr"] = jsonNumber(eyring.dG298.error);
  // The text report leaves out the slope and intercept.
  j["slope_K"] = jsonNumber(eyring.slope);
  j["intercept"] = jsonNumber(eyring.intercept);
  j["points"] = eyring.points;
  j["T_min_K"] = jsonNumber(eyring.lowestT);
  j["T_max_K"] = jsonNumber(eyring.highestT);
  j["weighted"] = eyring.weighted;
  j["rms_residual"] = jsonNumber(eyring.rmsResidual);
  return jsonText(j);
}

}  // namespace vorlamm
