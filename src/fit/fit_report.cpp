#include "fit/fit_report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "fit/number_text.h"

namespace vorlamm {

namespace {

constexpr int kValueDigits = 6;
constexpr int kErrorDigits = 2;
constexpr std::size_t kLabelWidth = 18;

// Returns the number of characters of a UTF-8 text: its bytes that do not continue one.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Builds a report of labelled lines: "label   value ± error unit".
class TextReport {
 public:
  void line(const std::string& label, const std::string& text) {
    const std::size_t width = characterCount(label);
    out_ += label;
    out_.append(width < kLabelWidth ? kLabelWidth - width : 1, ' ');
    out_ += text + "\n";
  }
  void value(const std::string& label, const FittedValue& v, const std::string& unit) {
    std::string text = significantText(v.value, kValueDigits);
    if (v.error) text += " ± " + significantText(*v.error, kErrorDigits);
    if (!unit.empty()) text += " " + unit;
    line(label, v.error ? text : text + " (error not determined)");
  }
  std::string str() const { return out_; }

 private:
  std::string out_;
};

// A JSON object whose members keep the order they are added in.
using JsonObject = nlohmann::ordered_json;

// JSON has no infinities or NaN: they, and numbers that could not be computed, are null.
JsonObject number(std::optional<double> v) { return v && std::isfinite(*v) ? JsonObject(*v) : JsonObject(); }

// Returns the object on lines of its own, indented by two blanks.
std::string jsonText(const JsonObject& object) {
  return object.dump(2, ' ', false, JsonObject::error_handler_t::replace) + "\n";
}

}  // namespace

std::string rateReportText(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation) {
  TextReport r;
  r.value("rate", fit.rate, "s^-1");
  r.value("scale", fit.scale, "");
  r.value("baseline", fit.baseline, "");
  if (fit.shift) r.value("shift", *fit.shift, "Hz");
  if (fit.width) r.value("extra width", *fit.width, "Hz");
  r.line("rms residual", significantText(fit.rmsResidual, kValueDigits));
  r.line("points", std::to_string(fit.points));
  r.line("iterations", std::to_string(fit.iterations) + (fit.converged ? ", converged" : ", not converged"));
  r.line("model spectra", std::to_string(fit.evaluations));
  r.line("start rate", significantText(fit.startRate, kValueDigits) + " s^-1");
  if (activation) {
    r.line("temperature", significantText(activation->T, kValueDigits) + " K, " +
                              (activation->source == "data" ? "recorded in the data" : "given as an option"));
    r.value("ΔG‡ at " + significantText(activation->T, kValueDigits) + " K", activation->dG, "kJ/mol");
  }
  return r.str();
}

std::string rateReportJson(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation) {
  JsonObject j;
  j["rate"] = number(fit.rate.value);
  j["rate_stderr"] = number(fit.rate.error);
  j["log_rate_stderr"] = number(fit.logRateError);
  j["scale"] = number(fit.scale.value);
  j["scale_stderr"] = number(fit.scale.error);
  j["baseline"] = number(fit.baseline.value);
  j["baseline_stderr"] = number(fit.baseline.error);
  if (fit.shift) {
    j["shift_hz"] = number(fit.shift->value);
    j["shift_stderr"] = number(fit.shift->error);
  }
  if (fit.width) {
    j["width_hz"] = number(fit.width->value);
    j["width_stderr"] = number(fit.width->error);
  }
  j["rms_residual"] = number(fit.rmsResidual);
  j["points"] = fit.points;
  j["iterations"] = fit.iterations;
  j["evaluations"] = fit.evaluations;
  j["converged"] = fit.converged;
  j["rate_at_limit"] = fit.rateAtLimit;
  j["start_rate"] = number(fit.startRate);
  if (activation) {
    j["temperature_K"] = number(activation->T);
    j["temperature_source"] = activation->source;
    j["dG_kJ_mol"] = number(activation->dG.value);
    j["dG_stderr"] = number(activation->dG.error);
  }
  return jsonText(j);
}

std::string eyringReportText(const EyringResult& eyring) {
  TextReport r;
  r.value("ΔH‡", eyring.dH, "kJ/mol");
  r.value("ΔS‡", eyring.dS, "J/(mol K)");
  r.value("ΔG‡ at 298.15 K", eyring.dG298, "kJ/mol");
  r.line("temperatures", significantText(eyring.lowestT, kValueDigits) + " to " +
                             significantText(eyring.highestT, kValueDigits) + " K, " +
                             std::to_string(eyring.points) + " points, " +
                             (eyring.weighted ? "weighted by the rates' errors" : "equal weights"));
  r.line("rms residual", significantText(eyring.rmsResidual, kValueDigits) + " in ln(k/T)");
  return r.str();
}

std::string eyringReportJson(const EyringResult& eyring) {
  JsonObject j;
  j["dH_kJ_mol"] = number(eyring.dH.value);
  j["dH_stderr"] = number(eyring.dH.error);
  j["dS_J_mol_K"] = number(eyring.dS.value);
  j["dS_stderr"] = number(eyring.dS.error);
  j["dG298_kJ_mol"] = number(eyring.dG298.value);
  j["dG298_stderr"] = number(eyring.dG298.error);
  j["slope_K"] = number(eyring.slope);
  j["intercept"] = number(eyring.intercept);
  j["points"] = eyring.points;
  j["T_min_K"] = number(eyring.lowestT);
  j["T_max_K"] = number(eyring.highestT);
  j["weighted"] = eyring.weighted;
  j["rms_residual"] = number(eyring.rmsResidual);
  return jsonText(j);
}

}  // namespace vorlamm
