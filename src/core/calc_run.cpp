#include "core/calc_run.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/matrix_inverse.h"
#include "files/disk_run_files.h"
#include "files/errors.h"
#include "files/float_check.h"
#include "files/number_syntax.h"
#include "files/path_operations.h"
#include "files/spin_system_reader.h"

namespace vorlamm {

namespace {

// The extended-format number nearest to 2*pi; doubling the nearest pi is exact.
constexpr long double kTwoPi = 2 * 3.141592653589793238462643383279502884L;
static_assert(kTwoPi == 0xC90FDAA22168C235p-61L);

constexpr int kStoreCapacity = 100;  // of the coefficient store and the column sums
constexpr const char* kClampNotice = "Max points is 10000";
constexpr const char* kTooManySites = "サイト数が多すぎます (最大 14)";

// Joins the working folder and a file name with one separator, leaving a doubled one as
// the folder's trailing separator makes it.
std::string runFilePath(const std::string& Dir, const std::string& name) {
  return Dir + std::string(kPlatformSeparators.folder) + name;
}

// Shows a notice without letting whatever the notice box computes disturb the float
// status flags of the run.
void showNotice(Notifier& notifier, const std::string& text) {
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, kFloatErrorFlags);
  notifier.notice(text);
  std::fesetexceptflag(&saved, kFloatErrorFlags);
}

std::int32_t convertPointField(const std::string& text) {
  std::optional<std::int32_t> value = parseInteger32(text);
  if (!value) throw ConversionError("'" + text + "' は整数ではありません");
  return *value;
}

long double convertRealField(const std::string& text, const std::string& decimalSeparator) {
  std::optional<long double> value = parseFieldReal(text, decimalSeparator);
  if (!value) throw ConversionError("'" + text + "' は浮動小数点数ではありません");
  return *value;
}

// Rounds an extended value to the double it is stored in and reports a failed operation.
double store(long double value) {
  const double stored = static_cast<double>(value);
  checkFloatAfter(stored);
  return stored;
}

// The fixed-capacity stores of a run, zero when it starts.
struct Stores {
  std::array<double, kStoreCapacity> TempK{};  // TempK[L - 1] for pair L
  std::array<double, kStoreCapacity> Temp{};
  std::array<double, max_points> nyu{};
  std::array<double, max_points> Spect{};
};

// Everything one grid point reads and writes, sized once per run.
struct GridState {
  std::int32_t n = 0;
  double D_nyu = 0;
  double nyu2 = 0;
  const std::vector<double>* Ome = nullptr;
  const std::vector<double>* P = nullptr;
  const std::vector<double>* R = nullptr;  // row by row
  Matrix MatA;
  Matrix InvMatA;
  IndexVector Ipivot;
  Stores* stores = nullptr;
};

// Computes nyu[p] and Spect[p] for grid point p (from 1). With NoFloatChecks the caller
// tests the float flags once afterwards; with CheckEachOperation the first failing
// operation throws.
template <class Check, class Warn>
void computeGridPoint(GridState& g, std::int32_t p, Warn&& warn) {
  const std::int32_t n = g.n;
  const std::vector<double>& Ome = *g.Ome;
  const std::vector<double>& P = *g.P;
  const std::vector<double>& R = *g.R;
  double* const Temp = g.stores->Temp.data();

  const double nyu = static_cast<double>(static_cast<long double>(p - 1) * g.D_nyu + g.nyu2);
  Check::after(nyu);
  g.stores->nyu[p - 1] = nyu;

  // A(nu) = R - i diag(omega); the off-diagonal imaginary parts are -0, the negation of
  // omega's zeros.
  for (std::int32_t j = 0; j < n; ++j) {
    TCmplx* const row = g.MatA[j];
    for (std::int32_t k = 0; k < n; ++k) row[k] = TCmplx{R[static_cast<std::size_t>(j) * n + k], -0.0};
    const double omega = static_cast<double>((static_cast<long double>(Ome[j]) - nyu) * kTwoPi);
    Check::after(omega);
    row[j].im = -omega;
  }

  matInvWith<Check>(g.MatA, g.InvMatA, g.Ipivot, warn);

  for (std::int32_t j = 0; j < n; ++j) {
    double columnSum = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      columnSum = static_cast<double>(static_cast<long double>(columnSum) + g.InvMatA[k][j].re);
      Check::after(columnSum);
    }
    Temp[j] = columnSum;
  }
  double Sum = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    // The product stays unrounded; only the partial sum is stored.
    Sum = static_cast<double>(static_cast<long double>(Sum) + static_cast<long double>(P[j]) * Temp[j]);
    Check::after(Sum);
  }
  g.stores->Spect[p - 1] = static_cast<double>(-10000.0L * Sum);
  Check::after(g.stores->Spect[p - 1]);
}

// Computes the grid. Each point runs fast with the flags tested once; a point that
// raised an error flag is computed again, checked after every operation, so that the
// error reported is that of its first failing operation. Pivot warnings of a clean point
// are shown when it is done; in the checked replay they are shown as they arise.
void computeGrid(GridState& g, std::int32_t points, Notifier& notifier) {
  std::array<int, kMaxSites> queued{};
  int queuedCount = 0;
  auto queueWarning = [&](int k) {
    if (queuedCount < kMaxSites) queued[static_cast<std::size_t>(queuedCount++)] = k;
  };
  auto showWarning = [&](int k) { showNotice(notifier, pivotWarning(k)); };

  for (std::int32_t p = 1; p <= points; ++p) {
    queuedCount = 0;
    clearFloatErrors();
    pin(g);  // everything the point computes is read through g, after the clearing
    computeGridPoint<NoFloatChecks>(g, p, queueWarning);
    if (floatErrorRaised()) {
      clearFloatErrors();
      pin(g);
      computeGridPoint<CheckEachOperation>(g, p, showWarning);
      continue;  // the replay threw, or came out clean and showed its own warnings
    }
    for (int i = 0; i < queuedCount; ++i) showWarning(queued[static_cast<std::size_t>(i)]);
  }
}

// Sets the x87 unit to its 64-bit significand and every unit to rounding to nearest,
// whatever a library may have changed, and clears stale error flags.
void enterFloatMode() {
  std::fesetround(FE_TONEAREST);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  unsigned short control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0300u) | 0x0300u);  // precision: extended
  __asm__ __volatile__("fldcw %0" : : "m"(control));
#endif
  clearFloatErrors();
}

}  // namespace

std::string currentDecimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->decimal_point == nullptr || *conventions->decimal_point == '\0') return ".";
  return conventions->decimal_point;
}

void calculationRun(RunInputs& inputs, Notifier& notifier) {
  DiskRunFiles files;
  calculationRun(inputs, notifier, files);
}

void calculationRun(RunInputs& inputs, Notifier& notifier, RunFiles& files) {
  enterFloatMode();

  // Steps 1-2: the debug listing is the run's first file.
  const bool Debug = inputs.debug;
  if (Debug) files.createDebugListing(runFilePath(inputs.Dir, "debug.txt"));

  // Step 3.
  SpinSystemReader fin(runFilePath(inputs.Dir, inputs.inFileText));

  // Step 4.
  double totalP = 0;
  N = fin.readInteger();
  fin.dropLine();

  // Step 5: refuse what the stores cannot hold before anything is sized.
  if (N < 0) throw RangeError(kRangeCheckMessage);
  if (N > kMaxSites) throw RangeError(kTooManySites);
  const std::int32_t n = N;
  const auto sites = static_cast<std::size_t>(n);
  std::vector<double> Ome(sites), P(sites), T2(sites), R(sites * sites);
  GridState grid;
  grid.n = n;
  grid.MatA.setLength(n, n);
  grid.InvMatA.setLength(n, n);
  grid.Ipivot.assign(sites, 0);
  auto stores = std::make_unique<Stores>();

  // Step 6.
  const double Larmour = fin.readReal();
  fin.dropLine();

  // Step 7.
  std::int32_t points = convertPointField(inputs.pointText);
  if (points > max_points) {
    showNotice(notifier, kClampNotice);
    points = max_points;
    inputs.pointText = "10000";
  }

  // Step 8: the field values enter the products unrounded.
  double nyu1 = store(convertRealField(inputs.startText, inputs.decimalSeparator) * Larmour);
  double nyu2 = store(convertRealField(inputs.lastText, inputs.decimalSeparator) * Larmour);

  // Step 9: points - 1 in 64 bits, so that the smallest count cannot overflow.
  const double D_nyu = store(std::fabs(static_cast<long double>(nyu1) - nyu2) /
                             static_cast<long double>(static_cast<std::int64_t>(points) - 1));

  // Step 10.
  if (nyu2 > nyu1) std::swap(nyu1, nyu2);

  // Step 11.
  for (std::size_t j = 0; j < sites; ++j) {
    Ome[j] = fin.readReal();
    P[j] = fin.readReal();
    T2[j] = fin.readReal();
    fin.dropLine();
    totalP = store(static_cast<long double>(totalP) + P[j]);
    Ome[j] = store(static_cast<long double>(Ome[j]) * Larmour);
  }

  // Step 12.
  for (std::size_t j = 0; j < sites; ++j) P[j] = store(static_cast<long double>(P[j]) / totalP);

  // Steps 13-16.
  fin.dropLine();
  const double rate = store(convertRealField(inputs.rateText, inputs.decimalSeparator));
  const std::int32_t kn = n * (n - 1) / 2;
  for (std::int32_t L = 0; L < kn; ++L) stores->TempK[static_cast<std::size_t>(L)] = fin.readReal();
  fin.close();

  // Step 17: R[b][a] is the rate from site a to site b; R[a][b] follows from detailed
  // balance; the diagonal makes every column sum to -1/T2 of its site.
  auto Rat = [&](std::int32_t r, std::int32_t c) -> double& { return R[static_cast<std::size_t>(r) * sites + c]; };
  for (std::int32_t a = 0, L = 0; a < n; ++a) {
    Rat(a, a) = 0;
    for (std::int32_t b = a + 1; b < n; ++b, ++L) {
      Rat(b, a) = store(static_cast<long double>(rate) * stores->TempK[static_cast<std::size_t>(L)]);
    }
  }
  for (std::int32_t a = 0; a < n; ++a) {
    for (std::int32_t b = a + 1; b < n; ++b) {
      Rat(a, b) = store(static_cast<long double>(Rat(b, a)) * P[a] / P[b]);
    }
  }
  for (std::int32_t j = 0; j < n; ++j) {
    double columnSum = 0;
    for (std::int32_t r = 0; r < n; ++r) columnSum = store(static_cast<long double>(columnSum) + Rat(r, j));
    Rat(j, j) = store(-static_cast<long double>(columnSum) - 1.0L / T2[j]);
  }

  // Step 18.
  if (Debug) files.writeDebugListing(ExchangeMatrix{n, R});

  // Step 19.
  grid.D_nyu = D_nyu;
  grid.nyu2 = nyu2;
  grid.Ome = &Ome;
  grid.P = &P;
  grid.R = &R;
  grid.stores = stores.get();
  computeGrid(grid, points, notifier);

  // Step 20.
  double MaxSpec = stores->Spect[0];
  double MinSpec = stores->Spect[0];
  for (std::int32_t p = 2; p <= points; ++p) {
    const double value = stores->Spect[static_cast<std::size_t>(p - 1)];
    if (value > MaxSpec) MaxSpec = value;
    if (value < MinSpec) MinSpec = value;
  }

  // Step 21.
  const auto computed = static_cast<std::size_t>(points > 0 ? points : 0);
  RunOutput output;
  output.points = points;
  output.nyu = std::span<const double>(stores->nyu.data(), computed);
  output.Spect = std::span<const double>(stores->Spect.data(), computed);
  output.nyu1 = nyu1;
  output.nyu2 = nyu2;
  output.Larmour = Larmour;
  output.MaxSpec = MaxSpec;
  output.MinSpec = MinSpec;
  output.N = n;
  output.outStyle = inputs.outStyle;
  output.inFileText = inputs.inFileText;
  output.startText = inputs.startText;
  output.lastText = inputs.lastText;
  output.rateText = inputs.rateText;
  output.pointText = inputs.pointText;
  files.writeOutputFile(runFilePath(inputs.Dir, inputs.outFileText), output);
}

}  // namespace vorlamm
