#include "fit/fit_report.h"

#include <cmath>
#include <utility>
#include <vector>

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

// Builds one JSON object, its members in the order added.
class JsonObject {
 public:
  // JSON has no infinities or NaN: they are written as null.
  void number(const std::string& key, std::optional<double> v) {
    add(key, v && std::isfinite(*v) ? shortestText(*v) : "null");
  }
  void integer(const std::string& key, long long v) { add(key, std::to_string(v)); }
  void boolean(const std::string& key, bool v) { add(key, v ? "true" : "false"); }
  void text(const std::string& key, const std::string& v) { add(key, quoted(v)); }
  std::string str() const { return "{" + members_ + "}\n"; }

 private:
  static std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') {
        q += '\\';
        q += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        static const char* const hex = "0123456789abcdef";
        q += "\\u00";
        q += hex[(c >> 4) & 0xF];
        q += hex[c & 0xF];
      } else {
        q += c;
      }
    }
    return q + "\"";
  }
  void add(const std::string& key, const std::string& valueText) {
    if (!members_.empty()) members_ += ", ";
    members_ += quoted(key) + ": " + valueText;
  }
  std::string members_;
};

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
  if (activation) r.value("ΔG‡ at " + significantText(activation->T, kValueDigits) + " K", activation->dG, "kJ/mol");
  return r.str();
}

std::string rateReportJson(const RateFitResult& fit, const std::optional<RateAtTemperature>& activation) {
  JsonObject j;
  j.number("rate", fit.rate.value);
  j.number("rate_stderr", fit.rate.error);
  j.number("log_rate_stderr", fit.logRateError);
  j.number("scale", fit.scale.value);
  j.number("scale_stderr", fit.scale.error);
  j.number("baseline", fit.baseline.value);
  j.number("baseline_stderr", fit.baseline.error);
  if (fit.shift) {
    j.number("shift_hz", fit.shift->value);
    j.number("shift_stderr", fit.shift->error);
  }
  if (fit.width) {
    j.number("width_hz", fit.width->value);
    j.number("width_stderr", fit.width->error);
  }
  j.number("rms_residual", fit.rmsResidual);
  j.integer("points", static_cast<long long>(fit.points));
  j.integer("iterations", fit.iterations);
  j.integer("evaluations", fit.evaluations);
  j.boolean("converged", fit.converged);
  j.boolean("rate_at_limit", fit.rateAtLimit);
  j.number("start_rate", fit.startRate);
  if (activation) {
    j.number("temperature_K", activation->T);
    j.number("dG_kJ_mol", activation->dG.value);
    j.number("dG_stderr", activation->dG.error);
  }
  return j.str();
}

std::string eyringReportText(const EyringResult& eyring) {
  TextReport r;
  r.value("ΔH‡", eyring.dH, "kJ/mol");
  r.value("ΔS‡", eyring.dS, "J/(mol K)");
  r.value("ΔG‡ at 298.15 K", eyring.dG298, "kJ/mol");
  r.line("temperatures", significantText(eyring.lowestT, kValueDigits) + " to " +
                             significantText(eyring.highestT, kValueDigits) + " K, " + std::to_string(eyring.points) +
                             " points, " + (eyring.weighted ? "weighted by the rates' errors" : "equal weights"));
  r.line("rms residual", significantText(eyring.rmsResidual, kValueDigits) + " in ln(k/T)");
  return r.str();
}

std::string eyringReportJson(const EyringResult& eyring) {
  JsonObject j;
  j.number("dH_kJ_mol", eyring.dH.value);
  j.number("dH_stderr", eyring.dH.error);
  j.number("dS_J_mol_K", eyring.dS.value);
  j.number("dS_stderr", eyring.dS.error);
  j.number("dG298_kJ_mol", eyring.dG298.value);
  j.number("dG298_stderr", eyring.dG298.error);
  j.number("slope_K", eyring.slope);
  j.number("intercept", eyring.intercept);
  j.integer("points", static_cast<long long>(eyring.points));
  j.number("T_min_K", eyring.lowestT);
  j.number("T_max_K", eyring.highestT);
  j.boolean("weighted", eyring.weighted);
  j.number("rms_residual", eyring.rmsResidual);
  return j.str();
}

}  // namespace vorlamm
