/*
 * Turns the text fields of a run into a frequency grid, lets the coupled model fill in one
 * intensity per grid point, and passes both on for writing. The system is read before the fields
 * are converted, because its mhz scales the start and last values. The input fields travel on with
 * the result, so a corrected point count has to be written back into them first.
 */
#include "vorlamm_calc/coupled_run.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/float_env.h"
#include "core/field_conversion.h"
#include "core/spectrum_model.h"
#include "core/spread_grid.h"
#include "coupled/coupled_file.h"
#include "coupled/coupled_lineshape.h"
#include "files/path_operations.h"

namespace vorlamm {

bool coupledRunsAvailable() { return true; }

void coupledCalculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files, const RunOptions& options) {
  enterFloatMode();
  const CoupledSystem system = readCoupledSystem(inputs.Dir + std::string(kPlatformSeparators.folder) +
                                                 inputs.fields.inFile);

  // The fields as the run converts them: the point count, the range, the rate.
  std::int32_t points = convertPointField(inputs.fields.point);
  if (points > max_points) {
    showNotice(notifier, "Max points is " + std::to_string(max_points));
    points = max_points;
    inputs.fields.point = std::to_string(max_points);
  }
  const double Larmour = system.mhz;
  double nyu1 = storeChecked(convertRealField(inputs.fields.start, inputs.decimalSeparator) * Larmour);
  double nyu2 = storeChecked(convertRealField(inputs.fields.last, inputs.decimalSeparator) * Larmour);
  // Both ends are grid points, so the range is divided by points - 1: 1000 to 0 in 101 points
  // gives a step of 10.
  const double D_nyu = storeChecked(std::fabs(static_cast<long double>(nyu1) - nyu2) /
                                    static_cast<long double>(static_cast<std::int64_t>(points) - 1));
  // The step is already free of sign; from here nyu2 is the lower end, which the grid needs.
  if (nyu2 > nyu1) std::swap(nyu1, nyu2);
  CoupledParameters p;
  p.rate = storeChecked(convertRealField(inputs.fields.rate, inputs.decimalSeparator));

  // A count of zero or below gives empty vectors instead of wrapping to a huge size.
  const auto computed = static_cast<std::size_t>(points > 0 ? points : 0);
  std::vector<double> nyu(computed), Spect(computed);
  for (std::size_t i = 0; i < computed; ++i)
    nyu[i] = gridFrequency<NoFloatChecks>(static_cast<std::int32_t>(i), D_nyu, nyu2);
  CoupledLineshape model(system);
  CoupledControl control;
  control.threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : 0U;
  if (options.budget != nullptr) control.threads = 1;  // a series runs one system per thread
  model.compute(p, nyu, Spect, {}, control);

  RunOutput output;
  output.points = points;
  // The output only views these local vectors, so a RunFiles that keeps it after the call must
  // copy them.
  output.nyu = nyu;
  output.Spect = Spect;
  output.nyu1 = nyu1;
  output.nyu2 = nyu2;
  output.Larmour = Larmour;
  // Starting from the first value keeps the true minimum of an all-positive spectrum: 2, 5, 3
  // gives 2 and 5.
  output.MaxSpec = computed > 0 ? Spect[0] : 0.0;
  output.MinSpec = output.MaxSpec;
  for (double value : Spect) {
    if (value > output.MaxSpec) output.MaxSpec = value;
    if (value < output.MinSpec) output.MinSpec = value;
  }
  std::int32_t spins = 0;
  for (const CoupledSpecies& s : system.species) spins += static_cast<std::int32_t>(s.spins.size());
  output.N = spins;
  output.fields = inputs.fields;
  files.writeOutputFile(inputs.Dir + std::string(kPlatformSeparators.folder) + inputs.fields.outFile, output);
}

}  // namespace vorlamm
