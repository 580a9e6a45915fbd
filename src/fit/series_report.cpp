#include "fit/series_report.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "fit/number_text.h"

namespace vorlamm {

namespace {

constexpr int kValueDigits = 6;
constexpr int kErrorDigits = 2;
constexpr std::size_t kLabelWidth = 22;

// Returns the number of characters of a UTF-8 text: its bytes that do not continue one.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string padded(const std::string& text, std::size_t width) {
  const std::size_t count = characterCount(text);
  return count < width ? text + std::string(width - count, ' ') : text;
}

std::string valueText(double v) { return significantText(v, kValueDigits); }

std::string withErrorText(const FittedValue& v) {
  return valueText(v.value) + (v.error ? " ± " + significantText(*v.error, kErrorDigits) : "");
}

// A report of labelled lines, "label   text".
class TextReport {
 public:
  void heading(const std::string& text) {
    if (!out_.empty()) out_ += "\n";
    out_ += text + "\n";
  }
  void line(const std::string& label, const std::string& text) {
    const std::size_t width = characterCount(label);
    out_ += label;
    out_.append(width < kLabelWidth ? kLabelWidth - width : 1, ' ');
    out_ += text + "\n";
  }
  void value(const std::string& label, const FittedValue& v, const std::string& unit) {
    line(label,
         withErrorText(v) + (unit.empty() ? "" : " " + unit) + (v.error ? "" : " (error not determined)"));
  }
  void spread(const std::string& label, const std::optional<MonteCarloSpread>& s, const std::string& unit) {
    if (!s) {
      line(label, "not determined");
      return;
    }
    line(label, "σ " + significantText(s->sd, kErrorDigits) + " " + unit + ", 95 % from " +
                    valueText(s->low) + " to " + valueText(s->high));
  }
  // Writes rows of cells in columns as wide as their widest cell.
  void table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
      widths.resize(std::max(widths.size(), row.size()), 0);
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], characterCount(row[c]));
    }
    for (const auto& row : rows) {
      std::string text;
      for (std::size_t c = 0; c < row.size(); ++c)
        text += c + 1 < row.size() ? padded(row[c], widths[c] + 2) : row[c];
      out_ += text + "\n";
    }
  }
  std::string str() const { return out_; }

 private:
  std::string out_;
};

// null for a missing or non-finite number.
nlohmann::ordered_json number(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

// Adds a Monte-Carlo spread: the replicates' mean under `key`, their standard deviation
// under prefix + "stderr" and the percentiles under prefix + "p2_5" and prefix + "p97_5".
void addSpread(const std::optional<MonteCarloSpread>& s, const std::string& key, const std::string& prefix,
               nlohmann::ordered_json& into) {
  into[key] = number(s ? std::optional(s->mean) : std::nullopt);
  into[prefix + "stderr"] = number(s ? std::optional(s->sd) : std::nullopt);
  into[prefix + "p2_5"] = number(s ? std::optional(s->low) : std::nullopt);
  into[prefix + "p97_5"] = number(s ? std::optional(s->high) : std::nullopt);
}

const char* const kCovarianceMethod =
    "covariance of the global fit at its optimum, scaled by the residual variance";
const char* const kMonteCarloMethod =
    "Monte Carlo: refits of synthetic series (fitted spectra plus Gaussian noise at each spectrum's residual "
    "level); standard deviation and 2.5/97.5 % percentiles";
const char* const kTwoStepMethod = "Eyring line through the one-at-a-time rates";

std::string temperatureRange(const std::vector<SeriesSpectrum>& spectra) {
  const auto [low, high] =
      std::minmax_element(spectra.begin(), spectra.end(),
                          [](const auto& a, const auto& b) { return a.temperature < b.temperature; });
  return valueText(low->temperature) + " to " + valueText(high->temperature) + " K";
}

}  // namespace

std::string freeExtrasText(const SeriesFreedoms& free) {
  std::string text;
  const auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!text.empty()) text += ",";
    text += name;
  };
  add(free.shift, "shift");
  add(free.width, "width");
  add(free.phase, "phase");
  add(free.drift, "drift");
  return text;
}

std::string seriesReportText(const SeriesReportInput& input) {
  const SeriesFitResult& fit = input.fit;
  const MonteCarloResult* mc = input.monteCarlo;
  TextReport r;
  r.heading("Series fit of " + std::to_string(input.spectra.size()) + " spectra, " +
            temperatureRange(input.spectra) + " (mean " + valueText(fit.meanTemperature) + " K), " +
            std::to_string(fit.points) + " points");
  std::string perSpectrum = "scale, baseline";
  if (input.free.shift) perSpectrum += ", shift";
  if (input.free.width) perSpectrum += ", width";
  if (input.free.phase) perSpectrum += ", phase";
  r.line("fitted", "ΔH‡, ΔS‡" + std::string(input.free.drift ? ", drift of each site" : "") +
                       " shared; per spectrum " + perSpectrum + "; " + std::to_string(fit.parameters) +
                       " parameters");
  r.line("minimiser", std::to_string(fit.iterations) + " iterations, " +
                          (fit.converged ? "converged" : "not converged (" + fit.solverMessage + ")"));

  r.heading("Activation parameters; errors from the " + std::string(kCovarianceMethod) + ":");
  r.value("ΔH‡", fit.dH, "kJ/mol");
  r.value("ΔS‡", fit.dS, "J/(mol K)");
  r.line("ΔH‡–ΔS‡ correlation",
         fit.dHdSCorrelation ? significantText(*fit.dHdSCorrelation, 4) : "not determined");
  r.value("ΔG‡ at 298.15 K", fit.dG298, "kJ/mol");
  for (std::size_t j = 0; j < fit.drift.size(); ++j) {
    r.value("drift of site " + std::to_string(j + 1), fit.drift[j], "ppm/K");
  }
  if (fit.driftAboutMean)
    r.line("", "(drifts about their mean: each spectrum's shift takes the common motion)");

  if (mc != nullptr) {
    r.heading("Monte Carlo: " + std::to_string(mc->replicates) + " synthetic series, seed " +
              std::to_string(mc->seed) + ", " + std::to_string(mc->failed) +
              " failed; standard deviation and 95 % range of the refits:");
    r.spread("ΔH‡", mc->dH, "kJ/mol");
    r.spread("ΔS‡", mc->dS, "J/(mol K)");
    r.line("ΔH‡–ΔS‡ correlation",
           mc->dHdSCorrelation ? significantText(*mc->dHdSCorrelation, 4) : "not determined");
    r.spread("ΔG‡ at 298.15 K", mc->dG298, "kJ/mol");
    for (std::size_t j = 0; j < mc->drift.size(); ++j) {
      r.spread("drift of site " + std::to_string(j + 1), mc->drift[j], "ppm/K");
    }
  }

  r.heading("Two-step route: " + std::string(kTwoStepMethod) + " (" + std::to_string(fit.twoStepPoints) +
            " rates, " + (fit.twoStep.weighted ? "weighted by their errors" : "equal weights") + "):");
  r.value("ΔH‡", fit.twoStep.dH, "kJ/mol");
  r.value("ΔS‡", fit.twoStep.dS, "J/(mol K)");
  r.value("ΔG‡ at 298.15 K", fit.twoStep.dG298, "kJ/mol");

  r.heading("Spectra: k and ΔG‡ of the global fit (covariance errors" +
            std::string(mc != nullptr ? ", then the Monte-Carlo σ" : "") +
            ") beside the rate fitted on its own:");
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"T/K", "k/s^-1"};
  if (mc != nullptr) header.push_back("MC σ(k)");
  header.insert(header.end(), {"ΔG‡/(kJ/mol)", "one at a time k/s^-1"});
  if (input.free.shift) header.push_back("shift/Hz");
  if (input.free.width) header.push_back("width/Hz");
  if (input.free.phase) header.push_back("phase/°");
  header.insert(header.end(), {"rms residual", "file"});
  rows.push_back(header);
  for (std::size_t i = 0; i < input.spectra.size(); ++i) {
    const SeriesSpectrumFit& f = fit.spectra[i];
    std::vector<std::string> row = {valueText(input.spectra[i].temperature), withErrorText(f.rate)};
    if (mc != nullptr)
      row.push_back(i < mc->rate.size() ? significantText(mc->rate[i].sd, kErrorDigits) : "-");
    row.push_back(withErrorText(f.dG));
    row.push_back(withErrorText(f.single.rate) + (f.single.rateAtLimit ? " (at a limit)" : ""));
    if (f.shift) row.push_back(withErrorText(*f.shift));
    if (f.width) row.push_back(withErrorText(*f.width));
    if (f.phase) row.push_back(withErrorText(*f.phase));
    row.push_back(significantText(f.rmsResidual, 4));
    row.push_back(input.spectra[i].file);
    rows.push_back(std::move(row));
  }
  r.table(rows);
  return r.str();
}

std::string seriesReportJson(const SeriesReportInput& input) {
  const SeriesFitResult& fit = input.fit;
  nlohmann::ordered_json j;
  j["dH_kJ_mol"] = number(fit.dH.value);
  j["dH_stderr"] = number(fit.dH.error);
  j["dS_J_mol_K"] = number(fit.dS.value);
  j["dS_stderr"] = number(fit.dS.error);
  j["dH_dS_covariance"] = number(fit.dHdSCovariance);
  j["dH_dS_correlation"] = number(fit.dHdSCorrelation);
  j["dG298_kJ_mol"] = number(fit.dG298.value);
  j["dG298_stderr"] = number(fit.dG298.error);
  j["error_method"] = kCovarianceMethod;
  j["free"] = freeExtrasText(input.free);
  j["mean_temperature_K"] = number(fit.meanTemperature);
  j["points"] = fit.points;
  j["parameters"] = fit.parameters;
  j["residual_variance"] = number(fit.residualVariance);
  j["iterations"] = fit.iterations;
  j["converged"] = fit.converged;
  if (input.free.drift) {
    nlohmann::ordered_json drift = nlohmann::ordered_json::array();
    for (std::size_t s = 0; s < fit.drift.size(); ++s) {
      drift.push_back({{"site", s + 1},
                       {"ppm_per_K", number(fit.drift[s].value)},
                       {"stderr", number(fit.drift[s].error)}});
    }
    j["drift"] = drift;
    j["drift_about_mean"] = fit.driftAboutMean;
  }
  j["two_step"] = {{"method", kTwoStepMethod},
                   {"rates_used", fit.twoStepPoints},
                   {"weighted", fit.twoStep.weighted},
                   {"dH_kJ_mol", number(fit.twoStep.dH.value)},
                   {"dH_stderr", number(fit.twoStep.dH.error)},
                   {"dS_J_mol_K", number(fit.twoStep.dS.value)},
                   {"dS_stderr", number(fit.twoStep.dS.error)},
                   {"dG298_kJ_mol", number(fit.twoStep.dG298.value)},
                   {"dG298_stderr", number(fit.twoStep.dG298.error)}};

  nlohmann::ordered_json spectra = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < input.spectra.size(); ++i) {
    const SeriesSpectrumFit& f = fit.spectra[i];
    nlohmann::ordered_json s;
    s["file"] = input.spectra[i].file;
    s["temperature"] = number(input.spectra[i].temperature);
    s["rate"] = number(f.rate.value);
    s["rate_stderr"] = number(f.rate.error);
    s["log_rate_stderr"] = number(f.logRateError);
    s["dG_kJ_mol"] = number(f.dG.value);
    s["dG_stderr"] = number(f.dG.error);
    s["single_rate"] = number(f.single.rate.value);
    s["single_rate_stderr"] = number(f.single.rate.error);
    s["single_converged"] = f.single.converged;
    s["single_rate_at_limit"] = f.single.rateAtLimit;
    s["rms_residual"] = number(f.rmsResidual);
    s["points"] = input.spectra[i].values.size();
    s["scale"] = number(f.scale.value);
    s["scale_stderr"] = number(f.scale.error);
    s["baseline"] = number(f.baseline.value);
    s["baseline_stderr"] = number(f.baseline.error);
    if (f.shift) {
      s["shift_hz"] = number(f.shift->value);
      s["shift_stderr"] = number(f.shift->error);
    }
    if (f.width) {
      s["width_hz"] = number(f.width->value);
      s["width_stderr"] = number(f.width->error);
    }
    if (f.phase) {
      s["phase_deg"] = number(f.phase->value);
      s["phase_stderr"] = number(f.phase->error);
    }
    spectra.push_back(s);
  }
  j["spectra"] = spectra;

  if (const MonteCarloResult* mc = input.monteCarlo) {
    nlohmann::ordered_json m;
    m["method"] = kMonteCarloMethod;
    m["replicates"] = mc->replicates;
    m["failed"] = mc->failed;
    m["seed"] = mc->seed;
    addSpread(mc->dH, "dH_kJ_mol", "dH_", m);
    addSpread(mc->dS, "dS_J_mol_K", "dS_", m);
    m["dH_dS_correlation"] = number(mc->dHdSCorrelation);
    addSpread(mc->dG298, "dG298_kJ_mol", "dG298_", m);
    if (!mc->drift.empty()) {
      nlohmann::ordered_json drift = nlohmann::ordered_json::array();
      for (std::size_t s = 0; s < mc->drift.size(); ++s) {
        nlohmann::ordered_json d;
        d["site"] = s + 1;
        addSpread(mc->drift[s], "ppm_per_K", "", d);
        drift.push_back(d);
      }
      m["drift"] = drift;
    }
    nlohmann::ordered_json mcSpectra = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < mc->rate.size(); ++i) {
      nlohmann::ordered_json s;
      s["file"] = input.spectra[i].file;
      s["temperature"] = number(input.spectra[i].temperature);
      addSpread(mc->rate[i], "rate", "rate_", s);
      addSpread(mc->dG[i], "dG_kJ_mol", "dG_", s);
      mcSpectra.push_back(s);
    }
    m["spectra"] = mcSpectra;
    j["monte_carlo"] = m;
  }
  // A file name need not be UTF-8: bytes that are not are replaced, never a failure.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vorlamm
