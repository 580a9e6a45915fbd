/*
 * Runs calculationRun on small spin systems whose rates, grids and spectra can be worked out by
 * hand. The fixture writes Spin.dat into a temporary folder, and the run reads it back and passes
 * its matrix and spectrum to a recorder that the assertions then inspect. The first tests check
 * computed numbers, the middle ones clamping, notices and the order in which bad input is
 * reported, and the last ones real disk files and the decimal separator. Two pieces of state
 * outlive a run: the global site count N and the process-wide C locale.
 */
#include "core/calc_run.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/matrix_inverse.h"
#include "platform.h"
#include "recording_notifier.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// A nonzero value over zero gives kDivision, while zero over zero gives kInvalid, so the failure
// cases below can tell which operands met.
const char* const kDivision = "0 による浮動小数点数除算";
const char* const kInvalid = "不正な浮動小数点数演算命令";
const char* const kOverflow = "浮動小数点数のオーバーフロー";

// Keeps what a run hands to its files instead of writing them.
class RecordingFiles : public RunFiles {
 public:
  void createDebugListing(const std::string& path) override { debugPath = path; }
  void writeDebugListing(const ExchangeMatrix& m) override {
    n = m.n;
    // The numbers go into the recorder's own vectors because the tests compare them after the run
    // has returned.
    R.assign(m.entries.begin(), m.entries.end());
  }
  void writeOutputFile(const std::string& path, const RunOutput& output) override {
    outputPath = path;
    out = output;
    nyu.assign(output.nyu.begin(), output.nyu.end());
    Spect.assign(output.Spect.begin(), output.Spect.end());
    written = true;
  }
  // Entries lie row by row: with n = 3, Rat(2, 1) reads R[7]. It needs a recorded listing, since n
  // is -1 until then.
  double Rat(int r, int c) const { return R[static_cast<std::size_t>(r * n + c)]; }

  std::string debugPath, outputPath;
  int n = -1;
  std::vector<double> R, nyu, Spect;
  RunOutput out;
  bool written = false;
};

class CalcRunTest : public ::testing::Test {
 protected:
  // Each call overwrites the same Spin.dat, so a test must run one set of inputs before preparing
  // the next. The input file field is left at its default, which therefore has to name Spin.dat.
  RunInputs inputsFor(const std::string& spinFile) {
    RunInputs in;
    in.Dir = dir.str();
    dir.write("Spin.dat", spinFile);
    in.fields.debug = true;  // hands R to the recorder
    return in;
  }
  // Takes the inputs by reference because a run may rewrite the point field, which the clamping
  // tests read back.
  void run(RunInputs& in) { calculationRun(in, notifier, files); }

  TempDir dir;
  RecordingNotifier notifier;
  RecordingFiles files;
};

}  // namespace

TEST_F(CalcRunTest, OneSiteGivesTheLorentzian) {
  const double T2 = 0.05, shift = 0.3, larmour = 100;
  RunInputs in = inputsFor("1\n100\n0.3 2.0 0.05\nno coefficients\n");
  in.fields.start = "-1";
  in.fields.last = "1";
  in.fields.point = "401";
  run(in);
  ASSERT_TRUE(files.written);
  EXPECT_EQ(files.Rat(0, 0), -20);
  ASSERT_EQ(files.Spect.size(), 401u);
  for (std::size_t p = 0; p < files.Spect.size(); ++p) {
    // The site sits at 0.3 * 100 = 30 Hz. There x is 0 and the height is 10000 * 0.05 = 500; about
    // 3.18 Hz away x is 1 and the height halves.
    const double x = 2 * std::numbers::pi * T2 * (shift * larmour - files.nyu[p]);
    const double lorentzian = 10000 * T2 / (1 + x * x);
    EXPECT_NEAR(files.Spect[p], lorentzian, 1e-12 * lorentzian) << "point " << p + 1;
  }
  // The grid covers -100 to 100 Hz in 400 steps of 0.5 Hz, so 30 Hz is index (30 + 100) / 0.5 =
  // 260.
  EXPECT_EQ(files.out.MaxSpec, files.Spect[260]);  // the point at 30 Hz, the site's frequency
  EXPECT_EQ(files.out.MaxSpec, 500);
  // The lower end is 130 Hz from the peak and the upper end only 70 Hz, so the smallest value
  // comes first.
  EXPECT_EQ(files.out.MinSpec, files.Spect[0]);
  EXPECT_EQ(N, 1);
  EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(CalcRunTest, ExchangeMatrixFollowsDetailedBalance) {
  // Populations 1 and 3 normalise to 0.25 and 0.75.
  RunInputs in = inputsFor("2\n400\n1.0 1 0.5\n2.0 3 0.25\n--\n1\n");
  in.fields.rate = "30";
  run(in);
  EXPECT_EQ(files.Rat(1, 0), 30);
  // The back rate is scaled by the population ratio so that both flows match at equilibrium: 30 *
  // 0.25 = 10 * 0.75.
  EXPECT_EQ(files.Rat(0, 1), static_cast<double>(30.0L * 0.25 / 0.75));
  EXPECT_DOUBLE_EQ(files.Rat(0, 1), 10);
  // A diagonal entry is minus the rate leaving the site minus 1/T2, here 1/0.5 = 2, giving -32.
  EXPECT_EQ(files.Rat(0, 0), -30 - 2);
  EXPECT_EQ(files.Rat(1, 1), static_cast<double>(-static_cast<long double>(files.Rat(0, 1)) - 4));

  // Equal populations: both rates equal k.
  RunInputs equal = inputsFor("2\n400\n1.0 1 0.5\n2.0 1 0.25\n--\n1\n");
  equal.fields.rate = "5";
  run(equal);
  EXPECT_EQ(files.R, (std::vector<double>{-7, 5, 5, -9}));
}

TEST_F(CalcRunTest, RatesFollowPairOrder) {
  RunInputs in = inputsFor("3\n100\n1 1 1\n2 1 1\n3 1 1\n--\n1 2\n3\n");
  in.fields.rate = "10";
  run(in);
  EXPECT_EQ(files.Rat(1, 0), 10);  // pair (1,2)
  EXPECT_EQ(files.Rat(2, 0), 20);  // pair (1,3)
  EXPECT_EQ(files.Rat(2, 1), 30);  // pair (2,3)
  // Exchange only moves population between sites, so its terms cancel within a column and leave
  // -1/T2 = -1. Column 0 is -(10 + 20) - 1, plus 10, plus 20.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(files.Rat(0, c) + files.Rat(1, c) + files.Rat(2, c), -1);
}

TEST_F(CalcRunTest, GridRisesFromTheLowerEndWhateverTheFieldOrder) {
  for (auto [start, last] : {std::pair{"10", "-10"}, std::pair{"-10", "10"}}) {
    RunInputs in = inputsFor("1\n100\n0 1 1\n--\n");
    in.fields.start = start;
    in.fields.last = last;
    in.fields.point = "3";
    run(in);
    EXPECT_EQ(files.nyu, (std::vector<double>{-1000, 0, 1000}));
    // nyu1 is the upper end and nyu2 the lower one in both field orders: 10 ppm * 100 = 1000 Hz.
    EXPECT_EQ(files.out.nyu1, 1000);
    EXPECT_EQ(files.out.nyu2, -1000);
  }
}

TEST_F(CalcRunTest, FieldValuesEnterTheProductUnrounded) {
  RunInputs in = inputsFor("1\n3\n0 1 1\n--\n");
  in.fields.start = "0.1";
  in.fields.point = "0";
  run(in);
  // The product is formed in long double and rounded once, giving 0.3. Rounding 0.1 to a double
  // first would give 0.30000000000000004.
  EXPECT_EQ(files.out.nyu2, static_cast<double>(0.1L * 3));
  EXPECT_NE(files.out.nyu2, 0.1 * 3);
}

TEST_F(CalcRunTest, ClampsThePointCountWithANotice) {
  RunInputs in = inputsFor("1\n100\n0 1 1\n--\n");
  in.fields.point = "20000";
  run(in);
  EXPECT_EQ(notifier.notices, std::vector<std::string>{"Max points is 10000"});
  EXPECT_EQ(in.fields.point, "10000");
  EXPECT_EQ(files.out.points, 10000);
  EXPECT_EQ(files.out.fields.point, "10000");
  EXPECT_EQ(files.Spect.size(), 10000u);

  notifier.notices.clear();
  RunInputs exact = inputsFor("1\n100\n0 1 1\n--\n");
  exact.fields.point = "10000";
  run(exact);
  EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(CalcRunTest, ClampedTextStaysWhenTheRunFailsLater) {
  RunInputs in = inputsFor("1\n100\n0 1 1\n--\n");
  // The dollar sign marks a hexadecimal number, here 16777215, which is above the limit. The clamp
  // is written back before the start field is converted, so it survives that error.
  in.fields.point = "$FFFFFF";
  in.fields.start = "x";
  EXPECT_THROW(run(in), ConversionError);
  EXPECT_EQ(in.fields.point, "10000");
}

TEST_F(CalcRunTest, NoPointsOrNoSitesGiveAnEmptyOrZeroSpectrum) {
  RunInputs none = inputsFor("1\n100\n0 1 1\n--\n");
  none.fields.point = "-5";
  run(none);
  // A negative count is reported as entered and not raised to 0; only the arrays become empty.
  EXPECT_EQ(files.out.points, -5);
  EXPECT_TRUE(files.Spect.empty());
  EXPECT_EQ(files.out.MaxSpec, 0);
  EXPECT_EQ(files.out.MinSpec, 0);

  RunInputs empty = inputsFor("");
  empty.fields.point = "5";
  run(empty);
  EXPECT_EQ(N, 0);
  EXPECT_EQ(files.Spect, std::vector<double>(5, 0.0));
  EXPECT_EQ(files.out.N, 0);
}

TEST_F(CalcRunTest, PivotWarningsComeAtTheirPoint) {
  // At the site's own frequency the 1 x 1 matrix is -1/T2 = -1e-7, below the threshold.
  RunInputs in = inputsFor("1\n100\n0 1 1e7\n--\n");
  in.fields.point = "3";
  run(in);
  EXPECT_EQ(notifier.notices, std::vector<std::string>{"警告！  0番のピボットの値が変です"});
}

TEST_F(CalcRunTest, AFailingGridPointShowsItsWarningsThenTheError) {
  // At 0 Hz the spectrum value is 10000 * T2 = 1e309, too large for a double.
  RunInputs in = inputsFor("1\n100\n0 1 1e305\n--\n");
  in.fields.point = "3";
  EXPECT_THROW_MSG(run(in), FloatError, kOverflow);
  EXPECT_EQ(notifier.notices, std::vector<std::string>{"警告！  0番のピボットの値が変です"});
  // The output file is written only after the whole grid has succeeded, so a failing point leaves
  // none.
  EXPECT_FALSE(files.written);
}

TEST_F(CalcRunTest, EachFailureAtItsStep) {
  struct Case {
    const char* name;
    std::string spin;
    const char* points;
    const char* start;
    const char* last;
    const char* rate;
    std::string message;
  };
  const std::string twoSites = "2\n100\n1 1 1\n2 1 1\n--\n1\n";
  // The message identifies the step that stopped the run. One point makes the grid step a range
  // over 1 - 1 = 0. Populations 1 and -1 sum to 0, so normalising divides by zero. With the second
  // site unpopulated, the back rate is 5 * 1 / 0, but at rate 0 it becomes 0 / 0 and the message
  // changes. A range end of 1e307 ppm times 100 passes the largest double. In the last case a lone
  // CR does not end a line; if it did, this would be the valid two-site file.
  const Case cases[] = {
      {"malformed count", "3.0\n", "10", "-1", "1", "5", "入力値が数値ではありません"},
      {"negative count", "-1\n100\n", "10", "-1", "1", "5", "範囲チェックエラー"},
      {"fifteen sites", "15\n100\n", "10", "-1", "1", "5", "サイト数が多すぎます (最大 14)"},
      {"point field", twoSites, "1.0", "-1", "1", "5", "'1.0' は整数ではありません"},
      {"point field with a trailing blank", twoSites, "10 ", "-1", "1", "5", "'10 ' は整数ではありません"},
      {"start field", twoSites, "10", "1,0", "1", "5", "'1,0' は浮動小数点数ではありません"},
      {"last field", twoSites, "10", "-1", "", "5", "'' は浮動小数点数ではありません"},
      {"rate field", twoSites, "10", "-1", "1", "5 Hz", "'5 Hz' は浮動小数点数ではありません"},
      {"point field before start field", twoSites, "x", "y", "1", "5", "'x' は整数ではありません"},
      {"fields before a bad site line", "1\n100\nabc\n", "x", "1", "1", "5", "'x' は整数ではありません"},
      // A site line is one read operation: the overflow after its malformed number comes first.
      {"malformed site number", "1\n100\nabc 1 1\n--\n", "10", "-1", "1", "5", "入力値が数値ではありません"},
      {"overflow after a malformed site number", "1\n100\nabc 1e400 1\n--\n", "10", "-1", "1", "5",
       kOverflow},
      {"one point", twoSites, "1", "-1", "1", "5", kDivision},
      {"one point on an empty range", twoSites, "1", "1", "1", "5", kInvalid},
      {"populations summing to zero", "2\n100\n1 1 1\n2 -1 1\n--\n1\n", "10", "-1", "1", "5", kDivision},
      {"all populations zero", "2\n100\n1 0 1\n2 0 1\n--\n1\n", "10", "-1", "1", "5", kInvalid},
      {"second site unpopulated", "2\n100\n1 1 1\n2 0 1\n--\n1\n", "10", "-1", "1", "5", kDivision},
      {"unpopulated site without exchange", "2\n100\n1 1 1\n2 0 1\n--\n1\n", "10", "-1", "1", "0", kInvalid},
      {"zero T2", "1\n100\n1 1 0\n--\n", "10", "-1", "1", "5", kDivision},
      {"missing T2 in a file that ends early", "1\n100\n1 1\n", "10", "-1", "1", "5", kDivision},
      {"range end beyond a double", twoSites, "10", "1e307", "1", "5", kOverflow},
      {"rate beyond a double", twoSites, "10", "-1", "1", "1e309", kOverflow},
      {"CR-only lines", "2\r100\r1 1 1\r2 1 1\r--\r1\r", "10", "-1", "1", "5", kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInputs in = inputsFor(c.spin);
    in.fields.point = c.points;
    in.fields.start = c.start;
    in.fields.last = c.last;
    in.fields.rate = c.rate;
    // The recorder is shared by all cases, so the flag is cleared to keep one case from affecting
    // the next.
    files.written = false;
    try {
      run(in);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_FALSE(files.written);
  }
}

TEST_F(CalcRunTest, ErrorKindsMatchTheirMessages) {
  RunInputs negative = inputsFor("-3\n");
  EXPECT_THROW_MSG(run(negative), RangeError, "範囲チェックエラー");
  EXPECT_EQ(N, -3);  // the count keeps its value after a failed run
  RunInputs points = inputsFor("1\n100\n");
  // The file may stop after the second line, because the fields are converted before any site line
  // is read.
  points.fields.point = "";
  EXPECT_THROW_MSG(run(points), ConversionError, "'' は整数ではありません");
  RunInputs one = inputsFor("1\n100\n");
  one.fields.point = "1";
  EXPECT_THROW_MSG(run(one), FloatError, kDivision);
  RunInputs missing;
  missing.Dir = dir.str();
  missing.fields.inFile = "none.dat";
  EXPECT_THROW_MSG(run(missing), IoError, "指定されたファイルが見つかりません");
}

TEST_F(CalcRunTest, DiskFilesOnTheEarlyErrorPaths) {
  // The debug listing is created before the spin-system file is opened, and stays empty.
  RunInputs in;
  in.Dir = dir.str();
  in.fields.inFile = "none.dat";
  in.fields.debug = true;
  RecordingNotifier quiet;
  EXPECT_THROW(calculationRun(in, quiet), IoError);
  // A missing file would read as "<missing>", so the empty string shows that the listing was
  // created.
  EXPECT_EQ(dir.read("debug.txt"), "");

  // A folder that does not exist fails at the debug listing, code 3.
  RunInputs nowhere;
  nowhere.Dir = dir.file("nowhere");
  nowhere.fields.debug = true;
  const std::string path = nowhere.Dir + platform::kSeparator + "debug.txt";
  EXPECT_THROW_MSG(calculationRun(nowhere, quiet), IoError, "不正なファイル名 - " + path);

  // Without the box ticked an existing listing is left alone.
  dir.write("debug.txt", "earlier");
  dir.write("Spin.dat", "1\n100\n0 1 1\n--\n");
  RunInputs plain;
  plain.Dir = dir.str();
  // One point makes the run fail after the stage at which a ticked box would already have emptied
  // the listing.
  plain.fields.point = "1";
  EXPECT_THROW(calculationRun(plain, quiet), FloatError);
  EXPECT_EQ(dir.read("debug.txt"), "earlier");
}

TEST_F(CalcRunTest, FieldsTakeTheLocaleSeparatorWhileFilesKeepThePoint) {
  if (std::setlocale(LC_ALL, platform::kCommaDecimalLocale) == nullptr) {
    GTEST_SKIP() << platform::kCommaDecimalLocale << " is not installed";
  }
  const std::string separator = currentDecimalSeparator();
  if (separator != ",") {
    // The locale belongs to the whole process, so it is put back before skipping or later tests
    // would inherit it.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "the C runtime gives " << platform::kCommaDecimalLocale << " the decimal mark '"
                 << separator << "'";
  }
  RunInputs in = inputsFor("1\n100.5\n0.5 1 1\n--\n");
  in.decimalSeparator = separator;
  in.fields.start = "-10,0";
  in.fields.last = "10,0";
  // One site has no pairs to exchange, yet the rate text is still converted and must use the
  // comma.
  in.fields.rate = "564,67";
  in.fields.point = "3";
  std::string failure;
  try {
    run(in);
    RunInputs point = in;
    point.fields.start = "-10.0";
    run(point);
  } catch (const ConversionError& error) {
    // The error is kept as text so that the locale is restored before any assertion runs.
    failure = error.what();
  }
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(separator, ",");
  // These values come from the first run, -10 * 100.5 = -1005, because the second fails before it
  // writes any output.
  EXPECT_EQ(files.out.nyu2, -1005);
  EXPECT_EQ(files.out.Larmour, 100.5);
  EXPECT_EQ(failure, "'-10.0' は浮動小数点数ではありません");
}
