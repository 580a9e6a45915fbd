// The series report as CSV, from a fit result written out by hand: the columns named as
// the JSON report names its members, one line per spectrum with the series-wide values on
// the first only, null as an empty field, and fields with commas or quotes quoted; the
// spin-system file named in both reports.

#include "fit/series_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace vorlamm;

namespace {

SeriesSpectrum spectrumAt(const std::string& file, double temperature) {
  SeriesSpectrum s;
  s.file = file;
  s.temperature = temperature;
  s.frequencies = s.x = {1000, 1001, 1002, 1003};
  s.values = {1, 2, 3, 4};
  return s;
}

SeriesSpectrumFit spectrumFit(double rate, double shift) {
  SeriesSpectrumFit f;
  f.rate = {rate, 2.5};
  f.dG = {60.5, std::nullopt};
  f.single.rate = {rate + 1, 4.0};
  f.single.converged = true;
  f.scale = {0.5, 0.25};
  f.baseline = {-1.0, 0.125};
  f.shift = FittedValue{shift, 0.75};
  f.rmsResidual = 0.0625;
  f.noiseLevel = 0.0625;
  f.chiSquarePerPoint = 1.0;
  return f;
}

}  // namespace

TEST(SeriesReport, CsvHasOneLinePerSpectrumUnderTheJsonNames) {
  const std::vector<SeriesSpectrum> spectra = {spectrumAt("low.txt", 280), spectrumAt("a,\"b\".txt", 300)};
  SeriesFitResult fit;
  fit.meanTemperature = 290;
  fit.shiftsAt = 280;
  fit.siteShifts = {{3.5, 0.0009765625}};
  fit.dH = {62.5, 0.5};
  fit.dS = {4.0, 1.5};
  fit.dG298 = {61.25, 0.03125};
  fit.dHdSCorrelation = 0.875;
  fit.drift = {{0.001953125, std::nullopt}};
  fit.spectra = {spectrumFit(100, 0.5), spectrumFit(400, -1.5)};
  fit.twoStep.dH = {63.0, 1.0};
  fit.twoStep.dS = {5.0, 2.0};
  fit.twoStep.dG298 = {61.5, 0.25};
  fit.twoStepPoints = 2;
  fit.points = 8;
  fit.parameters = 7;
  fit.residualVariance = 1.5;
  fit.errorScale = 1.5;
  fit.errorsScaled = true;
  fit.chiSquarePerPoint = 1.25;
  fit.warnings = {{"misfit", "low.txt", "the model does not describe low.txt"}};
  fit.iterations = 12;
  fit.converged = true;
  SeriesFreedoms free;
  free.shift = true;
  free.drift = true;

  const std::string csv = seriesReportCsv({spectra, fit, free, nullptr, "/data/dmf.dat"});
  const std::string header =
      "spin_system_file,dH_kJ_mol,dH_stderr,dS_J_mol_K,dS_stderr,dH_dS_covariance,dH_dS_correlation,dG298_kJ_mol,"
      "dG298_stderr,error_method,errors_scaled,error_scale,chi_square_per_point,free,mean_temperature_K,"
      "shifts_at_K,shifts_at,points,parameters,residual_variance,chi_square_per_degree_of_freedom,iterations,"
      "converged,drift.1.site,drift.1.ppm_per_K,drift.1.stderr,"
      "site_shifts.1.site,site_shifts.1.ppm,site_shifts.1.stderr,drift_about_mean,two_step.method,"
      "two_step.rates_used,two_step.weighted,two_step.dH_kJ_mol,two_step.dH_stderr,two_step.dS_J_mol_K,"
      "two_step.dS_stderr,two_step.dG298_kJ_mol,two_step.dG298_stderr,spectrum.file,spectrum.temperature,"
      "spectrum.rate,spectrum.rate_stderr,spectrum.log_rate_stderr,spectrum.dG_kJ_mol,spectrum.dG_stderr,"
      "spectrum.single_rate,spectrum.single_rate_stderr,spectrum.single_converged,"
      "spectrum.single_rate_at_limit,spectrum.rms_residual,spectrum.noise_level,"
      "spectrum.chi_square_per_point,spectrum.points,spectrum.scale,spectrum.scale_stderr,spectrum.baseline,"
      "spectrum.baseline_stderr,spectrum.shift_hz,spectrum.shift_stderr,warnings.1.code,warnings.1.spectrum,"
      "warnings.1.message\r\n";
  const std::string series =
      "/data/dmf.dat,62.5,0.5,4.0,1.5,,0.875,61.25,0.03125,"
      "covariance of the global fit at its optimum,true,1.5,1.25,\"shift,drift\","
      "290.0,280.0,lowest,8,7,1.5,1.5,12,true,1,0.001953125,,1,3.5,0.0009765625,false,Eyring line through the one-at-a-time rates,2,false,"
      "63.0,1.0,5.0,2.0,61.5,0.25,";
  // The series-wide values, the warnings among them, only on the first spectrum's line:
  // the second leaves their fields empty.
  const std::string warning = "misfit,low.txt,the model does not describe low.txt";
  // A field for each comma of the series' part but the one quoted in "shift,drift".
  const std::size_t seriesFields = static_cast<std::size_t>(std::count(series.begin(), series.end(), ',')) - 1;
  const std::string expected = header + series +
                               "low.txt,280.0,100.0,2.5,,60.5,,101.0,4.0,true,false,0.0625,0.0625,1.0,4,0.5,"
                               "0.25,-1.0,0.125,0.5,0.75," + warning + "\r\n" +
                               std::string(seriesFields, ',') +
                               "\"a,\"\"b\"\".txt\",300.0,400.0,2.5,,60.5,,401.0,4.0,true,false,0.0625,0.0625,"
                               "1.0,4,0.5,0.25,-1.0,0.125,-1.5,0.75,,,\r\n";
  EXPECT_EQ(csv, expected);

  // The JSON report names the spin-system file first, null for a system without one.
  const nlohmann::ordered_json named = nlohmann::ordered_json::parse(seriesReportJson({spectra, fit, free, nullptr, "/data/dmf.dat"}));
  EXPECT_EQ(named.begin().key(), "spin_system_file");
  EXPECT_EQ(named["spin_system_file"], "/data/dmf.dat");
  EXPECT_TRUE(nlohmann::json::parse(seriesReportJson({spectra, fit, free, nullptr, ""}))["spin_system_file"].is_null());
}
