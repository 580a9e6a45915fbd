/*
 * Writes the result of a series fit as a text report, as JSON and as CSV. The text report is laid
 * out directly from the fit, while JSON and CSV share one ordered JSON object, which the CSV
 * writer flattens once per spectrum, so a member added to that object appears in both. Spectra,
 * their fits and their Monte-Carlo spreads are matched by index, so these lists must keep the same
 * order. The Monte-Carlo result is optional, and its sections are left out when the pointer is
 * null.
 */
#include "fit/series_report.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "files/number_text.h"
#include "fit/report_json.h"
#include "fit/report_text.h"
#include "fit/series_warnings.h"

namespace vorlamm {

namespace {

constexpr std::size_t kLabelWidth = 22;

std::string valueText(double v) { return significantText(v, kReportValueDigits); }

// Adds a Monte-Carlo spread: "σ sd unit, 95 % from low to high".
void spreadLine(TextReport& r, const std::string& label, const std::optional<MonteCarloSpread>& s,
                const std::string& unit) {
  // The spread is missing when fewer than two replicates succeeded; the line is kept so that the
  // report shows the quantity was asked for.
  if (!s) {
    r.line(label, "not determined");
    return;
  }
  r.line(label, "σ " + significantText(s->sd, kReportErrorDigits) + " " + unit + ", 95 % from " +
                    valueText(s->low) + " to " + valueText(s->high));
}

// Adds a Monte-Carlo spread: the replicates' mean under `key`, their standard deviation
// under prefix + "stderr" and the percentiles under prefix + "p2_5" and prefix + "p97_5".
void addSpread(const std::optional<MonteCarloSpread>& s, const std::string& key, const std::string& prefix,
               nlohmann::ordered_json& into) {
  // The four keys are written even without a spread, so the set of keys does not depend on how the
  // replicates went. Key "dH_kJ_mol" with prefix "dH_" gives dH_stderr, dH_p2_5 and dH_p97_5
  // beside the mean.
  into[key] = jsonNumber(s ? std::optional(s->mean) : std::nullopt);
  into[prefix + "stderr"] = jsonNumber(s ? std::optional(s->sd) : std::nullopt);
  into[prefix + "p2_5"] = jsonNumber(s ? std::optional(s->low) : std::nullopt);
  into[prefix + "p97_5"] = jsonNumber(s ? std::optional(s->high) : std::nullopt);
}

// Used by the text report and by the JSON object, so that both describe the errors in the same
// words.
const char* const kCovarianceMethod = "covariance of the global fit at its optimum";
const char* const kMonteCarloMethod =
    "Monte Carlo: refits of synthetic series (fitted spectra plus Gaussian noise at each spectrum's noise "
    "level); standard deviation and 2.5/97.5 % percentiles";

// Returns how the covariance errors were scaled.
std::string scalingText(const SeriesFitResult& fit) {
  // The wording follows the flag alone: "≤ 1" is printed without comparing the variance, so the
  // fit must set the two consistently.
  return fit.errorsScaled ? "scaled by χ² per degree of freedom " + significantText(fit.residualVariance, 4)
                          : "not scaled (χ² per degree of freedom " + significantText(fit.residualVariance, 4) +
                                " ≤ 1)";
}
const char* const kTwoStepMethod = "Eyring line through the one-at-a-time rates";

// Searches for the extremes, so the spectra need not be sorted by temperature. There must be at
// least one spectrum, because both iterators are dereferenced.
std::string temperatureRange(const std::vector<SeriesSpectrum>& spectra) {
  const auto [low, high] =
      std::minmax_element(spectra.begin(), spectra.end(),
                          [](const auto& a, const auto& b) { return a.temperature < b.temperature; });
  return valueText(low->temperature) + " to " + valueText(high->temperature) + " K";
}

}  // namespace

// Joins the names in a fixed order: shift and drift free give "shift,drift", nothing free gives an
// empty string. The comma makes the CSV writer put this field in quotes.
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

// Builds the sections from top to bottom: what was fitted and how well, the warnings, the shared
// parameters, the optional Monte-Carlo spreads, the two-step comparison and last the table of
// spectra.
std::string seriesReportText(const SeriesReportInput& input) {
  const SeriesFitResult& fit = input.fit;
  const MonteCarloResult* mc = input.monteCarlo;
  TextReport r(kLabelWidth);
  r.heading("Series fit of " + std::to_string(input.spectra.size()) + " spectra, " +
            temperatureRange(input.spectra) + " (mean " + valueText(fit.meanTemperature) + " K), " +
            std::to_string(fit.points) + " points");
  // Scale and baseline are named unconditionally, as they belong to each spectrum whatever is
  // free; the extras follow in the order of the table's columns.
  std::string perSpectrum = "scale, baseline";
  if (input.free.shift) perSpectrum += ", shift";
  if (input.free.width) perSpectrum += ", width";
  if (input.free.phase) perSpectrum += ", phase";
  r.line("fitted", "ΔH‡, ΔS‡" + std::string(input.free.drift ? ", drift of each site" : "") +
                       " shared; per spectrum " + perSpectrum + "; " + std::to_string(fit.parameters) +
                       " parameters");
  r.line("shifts at", valueText(fit.shiftsAt) + " K, " +
                          (fit.shiftsAtGiven ? "as given" : "the lowest temperature of the series") +
                          ": the spin-system file's shifts hold there" +
                          (input.free.drift ? " before their fitted corrections" : ""));
  r.line("minimiser", std::to_string(fit.iterations) + " iterations, " +
                          (fit.converged ? "converged" : "not converged (" + fit.solverMessage + ")"));
  r.line("χ² per point", significantText(fit.chiSquarePerPoint, 4) +
                             " against each spectrum's noise without a model (about 1 for a fit to the noise)");

  // The Monte-Carlo result goes in as well, null or not, since warnings can depend on it. The JSON
  // object makes the same call, so both reports carry the same list. The section comes before the
  // numbers it qualifies.
  const std::vector<FitWarning> warnings = allSeriesWarnings(fit, mc);
  if (!warnings.empty()) {
    r.heading("Warnings (" + std::to_string(warnings.size()) + "): the numbers below need a look before use");
    for (const FitWarning& w : warnings) r.line(w.code, w.message);
  }

  r.heading("Activation parameters; errors from the " + std::string(kCovarianceMethod) + ", " +
            scalingText(fit) + ":");
  r.value("ΔH‡", fit.dH, "kJ/mol");
  r.value("ΔS‡", fit.dS, "J/(mol K)");
  r.line("ΔH‡–ΔS‡ correlation",
         fit.dHdSCorrelation ? significantText(*fit.dHdSCorrelation, 4) : "not determined");
  r.value("ΔG‡ at 298.15 K", fit.dG298, "kJ/mol");
  // An empty list adds no lines, so no test of the freedoms is needed here. Sites are counted from
  // 1 in the reports and from 0 in the vectors.
  for (std::size_t j = 0; j < fit.drift.size(); ++j) {
    r.value("drift of site " + std::to_string(j + 1), fit.drift[j], "ppm/K");
  }
  for (std::size_t j = 0; j < fit.siteShifts.size(); ++j) {
    r.value("site " + std::to_string(j + 1) + " at " + valueText(fit.shiftsAt) + " K", fit.siteShifts[j], "ppm");
  }
  if (fit.driftAboutMean)
    r.line("", "(drifts and shifts about their mean: each spectrum's shift takes the common motion)");

  // A null pointer means that no Monte Carlo was run; a run with too few successes still gets this
  // section, with its quantities marked as not determined.
  if (mc != nullptr) {
    r.heading("Monte Carlo: " + std::to_string(mc->replicates) + " synthetic series, seed " +
              std::to_string(mc->seed) + ", " + std::to_string(mc->failed) +
              " failed; standard deviation and 95 % range of the refits:");
    spreadLine(r, "ΔH‡", mc->dH, "kJ/mol");
    spreadLine(r, "ΔS‡", mc->dS, "J/(mol K)");
    r.line("ΔH‡–ΔS‡ correlation",
           mc->dHdSCorrelation ? significantText(*mc->dHdSCorrelation, 4) : "not determined");
    spreadLine(r, "ΔG‡ at 298.15 K", mc->dG298, "kJ/mol");
    for (std::size_t j = 0; j < mc->drift.size(); ++j) {
      spreadLine(r, "drift of site " + std::to_string(j + 1), mc->drift[j], "ppm/K");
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
  // Header and rows are assembled cell by cell under matching conditions. A new column must go in
  // at the same position in both, or the values slide under the wrong headings.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"T/K", "k/s^-1"};
  if (mc != nullptr) header.push_back("MC σ(k)");
  header.insert(header.end(), {"ΔG‡/(kJ/mol)", "one at a time k/s^-1"});
  // The header tests the freedoms while the rows test whether the fitted value is present, so the
  // fit has to fill an extra for each spectrum exactly when that extra is free.
  if (input.free.shift) header.push_back("shift/Hz");
  if (input.free.width) header.push_back("width/Hz");
  if (input.free.phase) header.push_back("phase/°");
  header.insert(header.end(), {"rms residual", "χ²/point", "file"});
  rows.push_back(header);
  for (std::size_t i = 0; i < input.spectra.size(); ++i) {
    const SeriesSpectrumFit& f = fit.spectra[i];
    std::vector<std::string> row = {valueText(input.spectra[i].temperature), fittedValueText(f.rate)};
    // The list of rates is empty when fewer than two replicates succeeded; the dash then fills the
    // cell and keeps the later columns in place.
    if (mc != nullptr)
      row.push_back(i < mc->rate.size() ? significantText(mc->rate[i].sd, kReportErrorDigits) : "-");
    row.push_back(fittedValueText(f.dG));
    // The mark stays inside the rate's own cell, so it does not change the number of columns.
    row.push_back(fittedValueText(f.single.rate) + (f.single.rateAtLimit ? " (at a limit)" : ""));
    if (f.shift) row.push_back(fittedValueText(*f.shift));
    if (f.width) row.push_back(fittedValueText(*f.width));
    if (f.phase) row.push_back(fittedValueText(*f.phase));
    row.push_back(significantText(f.rmsResidual, 4));
    row.push_back(significantText(f.chiSquarePerPoint, 3));
    row.push_back(input.spectra[i].file);
    rows.push_back(std::move(row));
  }
  r.table(rows);
  return r.str();
}

namespace {

// The JSON report as an object: what seriesReportJson writes and seriesReportCsv lays out.
nlohmann::ordered_json seriesReportObject(const SeriesReportInput& input) {
  const SeriesFitResult& fit = input.fit;
  // An ordered object keeps its members in the order they are added. That order is also the order
  // of the CSV columns, so moving a statement below moves a column.
  nlohmann::ordered_json j;
  // An empty name becomes an explicit null instead of an empty string; the key stays, and the CSV
  // field is left blank.
  j["spin_system_file"] =
      input.spinSystemFile.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(input.spinSystemFile);
  j["dH_kJ_mol"] = jsonNumber(fit.dH.value);
  j["dH_stderr"] = jsonNumber(fit.dH.error);
  j["dS_J_mol_K"] = jsonNumber(fit.dS.value);
  j["dS_stderr"] = jsonNumber(fit.dS.error);
  j["dH_dS_covariance"] = jsonNumber(fit.dHdSCovariance);
  j["dH_dS_correlation"] = jsonNumber(fit.dHdSCorrelation);
  j["dG298_kJ_mol"] = jsonNumber(fit.dG298.value);
  j["dG298_stderr"] = jsonNumber(fit.dG298.error);
  j["error_method"] = kCovarianceMethod;
  j["errors_scaled"] = fit.errorsScaled;
  j["error_scale"] = jsonNumber(fit.errorScale);
  j["chi_square_per_point"] = jsonNumber(fit.chiSquarePerPoint);
  j["free"] = freeExtrasText(input.free);
  j["mean_temperature_K"] = jsonNumber(fit.meanTemperature);
  j["shifts_at_K"] = jsonNumber(fit.shiftsAt);
  j["shifts_at"] = fit.shiftsAtGiven ? "given" : "lowest";
  j["points"] = fit.points;
  j["parameters"] = fit.parameters;
  j["residual_variance"] = jsonNumber(fit.residualVariance);
  // The same number as residual_variance under a more explicit key; a change to one must be made
  // to the other.
  j["chi_square_per_degree_of_freedom"] = jsonNumber(fit.residualVariance);
  j["iterations"] = fit.iterations;
  j["converged"] = fit.converged;
  // These three members are missing altogether when the drift is not free, so a reader of the JSON
  // has to test for them.
  if (input.free.drift) {
    nlohmann::ordered_json drift = nlohmann::ordered_json::array();
    for (std::size_t s = 0; s < fit.drift.size(); ++s) {
      // A list made up of pairs that start with a string is read by the JSON library as an object,
      // not as an array. In the CSV the second site's drift becomes the column drift.2.ppm_per_K.
      drift.push_back({{"site", s + 1},
                       {"ppm_per_K", jsonNumber(fit.drift[s].value)},
                       {"stderr", jsonNumber(fit.drift[s].error)}});
    }
    j["drift"] = drift;
    nlohmann::ordered_json shifts = nlohmann::ordered_json::array();
    for (std::size_t s = 0; s < fit.siteShifts.size(); ++s) {
      shifts.push_back({{"site", s + 1},
                        {"ppm", jsonNumber(fit.siteShifts[s].value)},
                        {"stderr", jsonNumber(fit.siteShifts[s].error)}});
    }
    j["site_shifts"] = shifts;
    j["drift_about_mean"] = fit.driftAboutMean;
  }
  // Becomes a nested object in the JSON and columns such as two_step.dH_kJ_mol in the CSV.
  j["two_step"] = {{"method", kTwoStepMethod},
                   {"rates_used", fit.twoStepPoints},
                   {"weighted", fit.twoStep.weighted},
                   {"dH_kJ_mol", jsonNumber(fit.twoStep.dH.value)},
                   {"dH_stderr", jsonNumber(fit.twoStep.dH.error)},
                   {"dS_J_mol_K", jsonNumber(fit.twoStep.dS.value)},
                   {"dS_stderr", jsonNumber(fit.twoStep.dS.error)},
                   {"dG298_kJ_mol", jsonNumber(fit.twoStep.dG298.value)},
                   {"dG298_stderr", jsonNumber(fit.twoStep.dG298.error)}};

  nlohmann::ordered_json spectra = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < input.spectra.size(); ++i) {
    const SeriesSpectrumFit& f = fit.spectra[i];
    nlohmann::ordered_json s;
    s["file"] = input.spectra[i].file;
    s["temperature"] = jsonNumber(input.spectra[i].temperature);
    s["rate"] = jsonNumber(f.rate.value);
    s["rate_stderr"] = jsonNumber(f.rate.error);
    s["log_rate_stderr"] = jsonNumber(f.logRateError);
    s["dG_kJ_mol"] = jsonNumber(f.dG.value);
    s["dG_stderr"] = jsonNumber(f.dG.error);
    s["single_rate"] = jsonNumber(f.single.rate.value);
    s["single_rate_stderr"] = jsonNumber(f.single.rate.error);
    s["single_converged"] = f.single.converged;
    s["single_rate_at_limit"] = f.single.rateAtLimit;
    s["rms_residual"] = jsonNumber(f.rmsResidual);
    s["noise_level"] = jsonNumber(f.noiseLevel);
    s["chi_square_per_point"] = jsonNumber(f.chiSquarePerPoint);
    // Counts the spectrum's own points, whereas the top-level "points" is the fit's total.
    s["points"] = input.spectra[i].values.size();
    s["scale"] = jsonNumber(f.scale.value);
    s["scale_stderr"] = jsonNumber(f.scale.error);
    s["baseline"] = jsonNumber(f.baseline.value);
    s["baseline_stderr"] = jsonNumber(f.baseline.error);
    // The extras' keys exist only where a value was fitted. The CSV takes its column names from
    // the first spectrum, so all spectra of a series must have the same extras, or later lines
    // fall out of step with the header.
    if (f.shift) {
      s["shift_hz"] = jsonNumber(f.shift->value);
      s["shift_stderr"] = jsonNumber(f.shift->error);
    }
    if (f.width) {
      s["width_hz"] = jsonNumber(f.width->value);
      s["width_stderr"] = jsonNumber(f.width->error);
    }
    if (f.phase) {
      s["phase_deg"] = jsonNumber(f.phase->value);
      s["phase_stderr"] = jsonNumber(f.phase->error);
    }
    spectra.push_back(s);
  }
  // The key "spectra" is more than a name: the CSV writer looks for it to pick one element per
  // line, here and within the Monte-Carlo object. Renaming it would spread the spectra over
  // numbered columns instead.
  j["spectra"] = spectra;

  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  for (const FitWarning& w : allSeriesWarnings(fit, input.monteCarlo)) {
    nlohmann::ordered_json o;
    o["code"] = w.code;
    // The key is left out for a warning that carries no spectrum. In the CSV the list becomes
    // columns such as warnings.1.code, the same for each line.
    if (w.spectrum) o["spectrum"] = *w.spectrum;
    o["message"] = w.message;
    warnings.push_back(o);
  }
  j["warnings"] = warnings;

  if (const MonteCarloResult* mc = input.monteCarlo) {
    nlohmann::ordered_json m;
    m["method"] = kMonteCarloMethod;
    m["replicates"] = mc->replicates;
    m["failed"] = mc->failed;
    m["seed"] = mc->seed;
    addSpread(mc->dH, "dH_kJ_mol", "dH_", m);
    addSpread(mc->dS, "dS_J_mol_K", "dS_", m);
    m["dH_dS_correlation"] = jsonNumber(mc->dHdSCorrelation);
    addSpread(mc->dG298, "dG298_kJ_mol", "dG298_", m);
    // An empty list means that no drift was fitted or that too few replicates succeeded; the key
    // is then omitted.
    if (!mc->drift.empty()) {
      nlohmann::ordered_json drift = nlohmann::ordered_json::array();
      for (std::size_t s = 0; s < mc->drift.size(); ++s) {
        nlohmann::ordered_json d;
        d["site"] = s + 1;
        // The empty prefix gives plain "stderr", "p2_5" and "p97_5", since the site's object
        // already sets them apart.
        addSpread(mc->drift[s], "ppm_per_K", "", d);
        drift.push_back(d);
      }
      m["drift"] = drift;
    }
    nlohmann::ordered_json mcSpectra = nlohmann::ordered_json::array();
    // Runs over the spreads and not over the spectra, so it writes an empty array when there were
    // too few successes. The list of free energies is filled together with the rates and has the
    // same length.
    for (std::size_t i = 0; i < mc->rate.size(); ++i) {
      nlohmann::ordered_json s;
      s["file"] = input.spectra[i].file;
      s["temperature"] = jsonNumber(input.spectra[i].temperature);
      addSpread(mc->rate[i], "rate", "rate_", s);
      addSpread(mc->dG[i], "dG_kJ_mol", "dG_", s);
      mcSpectra.push_back(s);
    }
    m["spectra"] = mcSpectra;
    j["monte_carlo"] = m;
  }
  return j;
}

// A CSV field: text with a comma, a quote or a line break in quotes, its quotes doubled.
std::string csvField(const std::string& text) {
  // Text without special characters passes unchanged. The name a"b comes out as "a""b", and a,b as
  // "a,b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// Strings are taken out raw because dump() would add JSON quotes and escapes, and by default
// throws on text that is not UTF-8. Numbers and booleans are written as in the JSON, and null
// becomes an empty field.
std::string csvValue(const nlohmann::ordered_json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return csvField(value.get<std::string>());
  return value.dump();
}

// One column of the CSV report on one line: its name, its field, and whether the value
// is the line's spectrum's own rather than the series'.
struct CsvColumn {
  std::string name;
  std::string field;
  bool perSpectrum = false;
};

// Lays out the members of `object` that belong to row `row` as named columns: a scalar
// under its key, a member object's under "key.", element `row` of a "spectra" array under
// "spectrum." and every element s of any other array under "key.<s+1>.". `perSpectrum`
// says that `object` lies within an element of a "spectra" array.
void flatten(const nlohmann::ordered_json& object, const std::string& prefix, std::size_t row, bool perSpectrum,
             std::vector<CsvColumn>& columns) {
  // Walks the members in their stored order and calls itself for nested objects, handing down the
  // prefix and the per-spectrum mark. The order of the tests matters: "spectra" has to be caught
  // before the general case for arrays.
  for (const auto& [key, value] : object.items()) {
    if (value.is_object()) {
      flatten(value, prefix + key + ".", row, perSpectrum, columns);
    } else if (value.is_array() && key == "spectra") {
      // A row beyond the end adds no columns, which covers the empty Monte-Carlo array. For the
      // main array the prefix gives spectrum.rate, for the Monte-Carlo one
      // monte_carlo.spectrum.rate.
      if (row < value.size()) flatten(value[row], prefix + "spectrum.", row, true, columns);
    } else if (value.is_array()) {
      // All elements go on the line, numbered from 1, so the number of columns grows with the
      // length of the array. The elements must be objects, as their members are what gets named.
      for (std::size_t s = 0; s < value.size(); ++s) {
        flatten(value[s], prefix + key + "." + std::to_string(s + 1) + ".", row, perSpectrum, columns);
      }
    } else {
      columns.push_back({prefix + key, csvValue(value), perSpectrum});
    }
  }
}

}  // namespace

std::string seriesReportJson(const SeriesReportInput& input) {
  // A file name need not be UTF-8: bytes that are not are replaced, never a failure.
  return jsonText(seriesReportObject(input));
}

// Builds the report object once and flattens it again for each spectrum, giving one line per
// spectrum below a single header. Without spectra the result is empty, with no header either.
std::string seriesReportCsv(const SeriesReportInput& input) {
  const nlohmann::ordered_json report = seriesReportObject(input);
  std::string out;
  for (std::size_t row = 0; row < input.spectra.size(); ++row) {
    std::vector<CsvColumn> columns;
    flatten(report, "", row, false, columns);
    // Writes either the names or the values of the current columns. The comma is added even when
    // the field stays blank, so a series value left out on a later line still holds its place.
    const auto line = [&](bool names) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) out += ',';
        // The series' values once, on the first spectrum's line.
        if (names) {
          // Names are quoted here, while the fields were already quoted when the object was
          // flattened; quoting those again would double their quotes.
          out += csvField(columns[c].name);
        } else if (row == 0 || columns[c].perSpectrum) {
          out += columns[c].field;
        }
      }
      // The line ending is the same on all platforms, provided that the text is written out in
      // binary mode.
      out += "\r\n";
    };
    // The header comes from the first row's columns and stands for all the lines below it.
    if (row == 0) line(true);
    line(false);
  }
  return out;
}

}  // namespace vorlamm
