// A calculation run, in this order:
//  1. When Debug is ticked, create the debug listing empty: it is the run's first file.
//  2. Read the spin system: open the file and read it in one forward pass, converting the
//     window's fields at the moments the file reaches them (the point count after the
//     spectrometer frequency, the range after the point count, the rate after the site
//     lines), so that the first wrong input, in that order, is the error reported.
//  3. Build the exchange matrix R; write it to the debug listing when Debug is ticked.
//  4. Compute the spectrum on the grid, one complex matrix inverse per point.
//  5. Find the extremes and write the output file in the selected style.
// Any error ends the run where it arises; the files opened by then are closed.

#include "core/calc_run.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/errors.h"
#include "base/float_env.h"
#include "core/exchange_matrix.h"
#include "core/field_conversion.h"
#include "core/matrix_inverse.h"
#include "core/spectrum_model.h"
#include "core/spread_grid.h"
#include "files/disk_run_files.h"
#include "files/path_operations.h"
#include "files/spin_system_reader.h"

namespace vorlamm {

namespace {

constexpr int kCoefficientCapacity = 100;
static_assert(kMaxSites * (kMaxSites - 1) / 2 <= kCoefficientCapacity);

// Joins the working folder and a file name with one separator, leaving a doubled one as
// the folder's trailing separator makes it.
std::string runFilePath(const std::string& Dir, const std::string& name) {
  return Dir + std::string(kPlatformSeparators.folder) + name;
}

// What the reading stage takes from the spin-system file and the fields.
struct SpinSystem {
  std::int32_t n = 0;
  double Larmour = 0;  // MHz
  std::int32_t points = 0;
  double nyu1 = 0;                 // upper end of the range, Hz
  double nyu2 = 0;                 // lower end of the range, Hz
  double D_nyu = 0;                // grid step, Hz
  std::vector<double> Ome, P, T2;  // Hz, normalised populations, s
  double rate = 0;
  std::array<double, kCoefficientCapacity> TempK{};  // TempK[L] for the L-th pair from 0
};

// Reads the spin-system file `path`, opened through `files`, and converts the fields in
// the order the file reaches them; sets N from the count line and may rewrite fields.point
// to "10000" after showing the clamp notice. Raises, at the moment it arises: the reader's I/O errors,
// RangeError for a negative count, TooManySitesError above kMaxSites, the conversion
// errors of the fields, and FloatError for a failing product, step or normalisation.
SpinSystem readSpinSystem(const std::string& path, RunInputs& inputs, Notifier& notifier, RunFiles& files) {
  const std::unique_ptr<SpinSystemReader> reader = files.openSpinSystem(path);
  SpinSystemReader& fin = *reader;
  SpinSystem s;
  double totalP = 0;

  const std::int32_t n = s.n = fin.readInteger();
  N = n;
  fin.dropLine();
  if (n < 0) throw RangeError();
  if (n > kMaxSites) throw TooManySitesError(kMaxSites);  // before the stores are sized
  const auto sites = static_cast<std::size_t>(n);
  s.Ome.resize(sites);
  s.P.resize(sites);
  s.T2.resize(sites);

  s.Larmour = fin.readReal();
  fin.dropLine();

  s.points = convertPointField(inputs.fields.point);
  if (s.points > max_points) {
    showNotice(notifier, "Max points is " + std::to_string(max_points));
    s.points = max_points;
    inputs.fields.point = std::to_string(max_points);
  }

  // The field values enter the products unrounded.
  s.nyu1 = storeChecked(convertRealField(inputs.fields.start, inputs.decimalSeparator) * s.Larmour);
  s.nyu2 = storeChecked(convertRealField(inputs.fields.last, inputs.decimalSeparator) * s.Larmour);
  // points - 1 in 64 bits, so that the smallest count cannot overflow.
  s.D_nyu = storeChecked(std::fabs(static_cast<long double>(s.nyu1) - s.nyu2) /
                         static_cast<long double>(static_cast<std::int64_t>(s.points) - 1));
  if (s.nyu2 > s.nyu1) std::swap(s.nyu1, s.nyu2);

  for (std::size_t j = 0; j < sites; ++j) {
    // One read operation: a malformed number among the three is reported once all three
    // are read, so an overflow after it stops the run first.
    std::array<double, 3> site{};
    fin.readReals(site);
    fin.dropLine();
    s.Ome[j] = site[0];
    s.P[j] = site[1];
    s.T2[j] = site[2];
    totalP = storeChecked(static_cast<long double>(totalP) + s.P[j]);
    s.Ome[j] = storeChecked(static_cast<long double>(s.Ome[j]) * s.Larmour);  // ppm to Hz
  }
  for (std::size_t j = 0; j < sites; ++j) s.P[j] = storeChecked(static_cast<long double>(s.P[j]) / totalP);

  fin.dropLine();  // the separator line
  s.rate = storeChecked(convertRealField(inputs.fields.rate, inputs.decimalSeparator));
  const std::int32_t kn = n * (n - 1) / 2;
  for (std::int32_t L = 0; L < kn; ++L) s.TempK[static_cast<std::size_t>(L)] = fin.readReal();
  fin.close();
  return s;
}

// The frequency grid and the spectrum of a run, in fixed-capacity stores.
struct GridSpectrum {
  std::array<double, max_points> nyu{};
  std::array<double, max_points> Spect{};
};

// Computes the grid on as many threads as the options allow and the grid repays,
// borrowing those beyond the calling thread from the shared budget when there is one.
void computeGrid(SpectrumModel& model, const SpinSystem& s, GridSpectrum& spectrum, Notifier& notifier,
                 const RunOptions& options) {
  const int most = options.threads > 0 ? options.threads : hardwareThreads();
  const int wanted = gridThreadsWorthUsing(s.n, s.points, most);
  ThreadLease lease;
  int threads = wanted;
  if (options.budget != nullptr) {
    lease = options.budget->borrow(wanted - 1);
    threads = 1 + lease.count();
  }
  computeSpectrumOnGridSpread(model, s.D_nyu, s.nyu2, s.points, spectrum.nyu, spectrum.Spect, notifier,
                              GridPlan{threads, options.twoPointsAtATime});
}

// Hands the results and the field texts to the output file in the selected style.
// Raises the output file's I/O errors and FloatError for a scale that fails.
void writeResults(const std::string& path, const SpinSystem& s, const GridSpectrum& spectrum,
                  const RunInputs& inputs, RunFiles& files) {
  const auto computed = static_cast<std::size_t>(s.points > 0 ? s.points : 0);
  RunOutput output;
  output.points = s.points;
  output.nyu = std::span<const double>(spectrum.nyu.data(), computed);
  output.Spect = std::span<const double>(spectrum.Spect.data(), computed);
  output.nyu1 = s.nyu1;
  output.nyu2 = s.nyu2;
  output.Larmour = s.Larmour;
  // The extremes; with no point computed both stay at the empty store's zero.
  output.MaxSpec = spectrum.Spect[0];
  output.MinSpec = spectrum.Spect[0];
  for (std::size_t p = 1; p < computed; ++p) {
    const double value = spectrum.Spect[p];
    if (value > output.MaxSpec) output.MaxSpec = value;
    if (value < output.MinSpec) output.MinSpec = value;
  }
  output.N = s.n;
  output.fields = inputs.fields;
  files.writeOutputFile(path, output);
}

}  // namespace

std::string currentDecimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->decimal_point == nullptr || *conventions->decimal_point == '\0')
    return ".";
  return conventions->decimal_point;
}

void calculationRun(RunInputs& inputs, Notifier& notifier) {
  DiskRunFiles files;
  calculationRun(inputs, notifier, files);
}

void calculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files) {
  calculationRun(inputs, notifier, files, RunOptions{});
}

void calculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files, const RunOptions& options) {
  enterFloatMode();

  const bool Debug = inputs.fields.debug;
  if (Debug) files.createDebugListing(runFilePath(inputs.Dir, "debug.txt"));

  const SpinSystem s = readSpinSystem(runFilePath(inputs.Dir, inputs.fields.inFile), inputs, notifier, files);

  const std::vector<double> R = buildExchangeMatrix(s.n, s.P, s.T2, s.rate, s.TempK);
  if (Debug) files.writeDebugListing(ExchangeMatrix{s.n, R});

  auto spectrum = std::make_unique<GridSpectrum>();
  SpectrumModel model(s.n, s.Ome, s.P, R);
  computeGrid(model, s, *spectrum, notifier, options);

  writeResults(runFilePath(inputs.Dir, inputs.fields.outFile), s, *spectrum, inputs, files);
}

}  // namespace vorlamm
