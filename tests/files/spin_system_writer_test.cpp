// Writing spin-system files: the text, numbers that read back to the same doubles, a run
// of a written file equal to a run of the same system written by hand, and the errors.

#include "files/spin_system_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/calc_run.h"
#include "core/spin_system.h"
#include "files/number_syntax.h"
#include "files/spin_system_reader.h"
#include "recording_notifier.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// The three-site example's numbers, as examples/three_sites.dat gives them.
SpinSystemValues threeSites() {
  // Shifts in ppm order of the file, then population and T2 for each site. The coefficients follow
  // pair order, so (2,3) is the one that is zero. Several tests below change a single member of
  // this system and expect an error for just that member.
  SpinSystemValues s;
  s.mhz = 400;
  s.sites = {{1.20, 1.0, 0.5}, {2.35, 2.0, 0.5}, {3.10, 1.0, 0.4}};
  s.coefficients = {1.0, 0.5, 0.0};
  return s;
}

// Comparing bits is stricter than comparing doubles: 0.0 == -0.0 holds, but their bits differ, so
// a lost sign of zero shows up here.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(SpinSystemWriter, WritesTheFileLineByLine) {
  // Numbers are written in their shortest form, so 1.20 becomes 1.2. The coefficients are broken
  // into rows by the first site of the pair: (1,2) and (1,3) on one line, then (2,3) on the next.
  EXPECT_EQ(spinSystemText(threeSites()),
            "3 sites\r\n"
            "400 MHz\r\n"
            "1.2 1 0.5   site 1\r\n"
            "2.35 2 0.5   site 2\r\n"
            "3.1 1 0.4   site 3\r\n"
            "exchange coefficients in pair order (1,2), (1,3), ..., (n-1,n)\r\n"
            "1 0.5\r\n"
            "0\r\n");
  // The frequency is left unset, so the 400 MHz expected below is the default of SpinSystemValues.
  // One site has no pairs, and the text therefore ends with the heading of the coefficients.
  SpinSystemValues one;
  one.sites = {{-0.5, 3, 2e-3}};
  EXPECT_EQ(spinSystemText(one),
            "1 site\r\n400 MHz\r\n-0.5 3 0.002   site 1\r\nexchange coefficients in pair order (1,2), (1,3), "
            "..., (n-1,n)\r\n");
}

// The count line keeps the title a file had after its count; a leading "site" or "sites"
// agrees with the count written.
TEST(SpinSystemWriter, CountLineKeepsTheTitle) {
  const struct {
    std::size_t sites;
    std::string title;
    std::string line;
  } cases[] = {
      {3, "", "3 sites"},
      {3, "DMF amide rotation, CDCl3", "3 DMF amide rotation, CDCl3"},
      {3, "sites: DMF in CDCl3", "3 sites: DMF in CDCl3"},
      {1, "sites, DMF", "1 site, DMF"},
      {2, "sitesDMF", "2 sitesDMF"},  // no word of its own: kept
      {3, "site  DMF", "3 sites  DMF"},
      {1, "sites DMF", "1 site DMF"},
      {1, "sites", "1 site"},
  };
  for (const auto& c : cases) {
    SpinSystemValues system;
    system.sites.assign(c.sites, SiteValues{});
    // The number of coefficients must match the number of sites, or spinSystemText throws
    // InternalError, as the last check of ErrorsNameTheFileAndLeaveItAlone shows.
    system.coefficients.assign(pairCount(c.sites), 0.0);
    const std::string text = spinSystemText(system, "spin system", c.title);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), c.line) << c.title;
  }
  // Read back, the title is the count line's text after the count, blanks at its ends gone.
  const std::string_view bytes = "2   DMF \t\r\n400 MHz\r\n";
  // The reads must follow the order of the file: the count, then the rest of its line, then the
  // frequency. The reader works on bytes in memory here and on a path further down.
  SpinSystemReader memory("memory", bytes);
  EXPECT_EQ(memory.readInteger(), 2);
  EXPECT_EQ(memory.readLineRest(), "DMF");
  EXPECT_EQ(memory.readReal(), 400);
  TempDir dir;
  const std::string path = dir.file("titled.dat");
  writeSpinSystemFile(path, threeSites(), "DMF at 400 MHz");
  // The title line has 16 characters and its line end 2, so 20 characters reach just into the
  // "400" of the next line.
  EXPECT_EQ(dir.read("titled.dat").substr(0, 20), "3 DMF at 400 MHz\r\n40");
  SpinSystemReader fin(path);
  EXPECT_EQ(fin.readInteger(), 3);
  EXPECT_EQ(fin.readLineRest(), "DMF at 400 MHz");
  // The title holds a 400 of its own. Taking the rest of the line first keeps that number from
  // being read as the frequency.
  EXPECT_EQ(fin.readReal(), 400);
}

TEST(SpinSystemWriter, PairIndexFollowsPairOrder) {
  // (1,2) (1,3) (1,4) (2,3) (2,4) (3,4), counted from 0.
  const std::size_t expected[4][4] = {{0, 0, 1, 2}, {0, 0, 3, 4}, {0, 0, 0, 5}, {0, 0, 0, 0}};
  for (std::size_t a = 0; a < 4; ++a) {
    // Only a < b is a pair, so the zeros on and below the diagonal of the table are fillers that
    // are not compared.
    for (std::size_t b = a + 1; b < 4; ++b) EXPECT_EQ(pairIndex(4, a, b), expected[a][b]) << a << "," << b;
  }
  // 14 sites make 14 * 13 / 2 = 91 pairs, and the last pair, sites 12 and 13 counted from 0, has
  // index 90.
  EXPECT_EQ(pairCount(14), 91u);
  EXPECT_EQ(pairIndex(14, 12, 13), 90u);
}

// Doubles whose shortest text is long, extreme or easily misread.
const double kHardValues[] = {0.1,
                              1.0 / 3,
                              2.0 / 3,
                              -0.0,
                              1e22,
                              1e23,
                              5e-324,
                              DBL_MIN,
                              DBL_MAX,
                              -DBL_MAX,
                              std::nextafter(1.0, 2.0),
                              std::nextafter(1.0, 0.0),
                              123456789012345678.0,
                              9007199254740993.0,
                              0.000123456789,
                              2.2250738585072011e-308,
                              -4.9406564584124654e-320};

TEST(SpinSystemWriter, ShortestTextReadsBackToTheSameDouble) {
  for (double value : kHardValues) {
    const std::string text = shortestRealText(value);
    SCOPED_TRACE(text);
    const ParsedReal parsed = parseFileReal(text);
    ASSERT_EQ(parsed.status, RealStatus::Ok);
    EXPECT_EQ(bitsOf(parsed.value), bitsOf(value));
    // The longest case is a sign, 17 digits, a point, an e, the exponent's sign and three exponent
    // digits: 1 + 17 + 1 + 1 + 1 + 3 = 24.
    EXPECT_LE(text.size(), 24u);
  }
  EXPECT_EQ(shortestRealText(564.67), "564.67");
  // The exponent form wins because it is shorter: 5 characters against the 8 of 10000000.
  EXPECT_EQ(shortestRealText(1e7), "1e+07");
}

TEST(SpinSystemWriter, AWrittenFileReadsBackToTheSameNumbers) {
  TempDir dir;
  SpinSystemValues s;
  s.mhz = 400.13;
  // The 17 values in steps of 3 give six sites, starting at 0, 3, ..., 15. The last takes its T2
  // from index 17, which wraps to 0. The populations come from indices 1, 4, 7, 10, 13 and 16,
  // which miss both DBL_MAX entries; changing the list or the step can let one in and make the sum
  // overflow.
  for (std::size_t j = 0; j < std::size(kHardValues); j += 3) {
    // Populations must sum to something finite and nonzero: their magnitudes are taken.
    s.sites.push_back({kHardValues[j], std::fabs(kHardValues[(j + 1) % std::size(kHardValues)]) + 0.25,
                       kHardValues[(j + 2) % std::size(kHardValues)]});
  }
  for (std::size_t p = 0; p < pairCount(s.sites.size()); ++p)
    s.coefficients.push_back(kHardValues[p % std::size(kHardValues)]);
  ASSERT_LE(s.sites.size(), static_cast<std::size_t>(kMaxSites));
  const std::string path = dir.file("hard.dat");
  writeSpinSystemFile(path, s);

  const SpinSystemValues values = readSpinSystemValues(path);
  // The loop indexes both vectors by the same j, so a difference in size has to stop the test
  // here.
  ASSERT_EQ(values.sites.size(), s.sites.size());
  EXPECT_EQ(bitsOf(values.mhz), bitsOf(s.mhz));
  for (std::size_t j = 0; j < s.sites.size(); ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(bitsOf(values.sites[j].shift), bitsOf(s.sites[j].shift));
    EXPECT_EQ(bitsOf(values.sites[j].population), bitsOf(s.sites[j].population));
    EXPECT_EQ(bitsOf(values.sites[j].T2), bitsOf(s.sites[j].T2));
  }
  ASSERT_EQ(values.coefficients.size(), s.coefficients.size());
  for (std::size_t p = 0; p < s.coefficients.size(); ++p)
    EXPECT_EQ(bitsOf(values.coefficients[p]), bitsOf(s.coefficients[p]));

  // What the fit and the run read: the populations divided by their sum in extended.
  const SpinSystemFile file = readSpinSystemFile(path);
  long double total = 0;
  // Each partial sum is rounded to double before the next population is added, and only the
  // division below is done in long double. The comparison is exact, so another rounding here could
  // differ in the last bit.
  for (const SiteValues& site : s.sites) total = static_cast<double>(total + site.population);
  for (std::size_t j = 0; j < s.sites.size(); ++j) {
    EXPECT_EQ(file.P[j], static_cast<double>(static_cast<long double>(s.sites[j].population) / total));
  }
  EXPECT_EQ(file.shifts, normalisedSpinSystem(s).shifts);
  EXPECT_EQ(file.P, normalisedSpinSystem(s).P);
}

// A run of the written file writes the same bytes as a run of the example written by hand.
TEST(SpinSystemWriter, ARunOfTheWrittenFileEqualsARunOfTheHandWrittenOne) {
  TempDir dir;
  // This text differs from the writer's in its line ends, trailing zeros, missing unit and
  // heading, none of which may change the result of a run.
  dir.write("hand.dat",
            "3 sites\n400\n1.20 1.0 0.5\n2.35 2.0 0.5   site 2\n3.10 1.0 0.4\nexchange coefficients\n1.0 "
            "0.5\n0.0\n");
  writeSpinSystemFile(dir.file("written.dat"), threeSites());
  for (const char* style : {"xy", "spc"}) {
    SCOPED_TRACE(style);
    std::string outputs[2];
    const char* const inputs[2] = {"hand.dat", "written.dat"};
    for (int i = 0; i < 2; ++i) {
      RunInputs run;
      run.Dir = dir.str();
      run.fields.inFile = inputs[i];
      run.fields.outFile = "out.dat";
      run.fields.start = "0.5";
      run.fields.last = "3.8";
      run.fields.point = "700";
      run.fields.rate = "250";
      run.fields.outStyle = std::string(style) == "xy" ? kStyleXy : kStyleSpc;
      RecordingNotifier notifier;
      calculationRun(run, notifier);
      EXPECT_TRUE(notifier.notices.empty());
      // Both runs write out.dat, so the first output has to be read before the second run replaces
      // it.
      outputs[i] = dir.read("out.dat");
    }
    // The spc trailer names the input file; the rest must be the same.
    const auto withoutName = [](std::string text, const std::string& name) {
      // Only the first occurrence of the name is removed, and a text without the name is returned
      // unchanged.
      const std::size_t at = text.find(name);
      if (at != std::string::npos) text.erase(at, name.size());
      return text;
    };
    EXPECT_EQ(withoutName(outputs[1], "written.dat"), withoutName(outputs[0], "hand.dat"));
    // Two empty outputs would also compare equal; more than 7000 bytes for 700 points rules that
    // out.
    EXPECT_GT(outputs[0].size(), 700u * 10);
  }
}

TEST(SpinSystemWriter, ReplacesAnOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.write("spin.dat", "old contents");
  writeSpinSystemFile(path, threeSites());
  EXPECT_EQ(dir.read("spin.dat"), spinSystemText(threeSites()));
  std::size_t files = 0;
  // The folder started with spin.dat alone, so a temporary file left beside it would make the
  // count 2.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.str())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(SpinSystemWriter, ErrorsNameTheFileAndLeaveItAlone) {
  TempDir dir;
  SpinSystemValues bad = threeSites();
  // Index 1 is reported as site 2, since messages count sites from 1.
  bad.sites[1].T2 = std::numeric_limits<double>::infinity();
  const std::string path = dir.write("spin.dat", "old contents");
  EXPECT_THROW_MSG(writeSpinSystemFile(path, bad), FileWriteError,
                   path + ": the T2 of site 2 is not a finite number");
  // The refused system must not have touched the file that was already there.
  EXPECT_EQ(dir.read("spin.dat"), "old contents");

  bad = threeSites();
  // Index 2 is the third pair in the order (1,2), (1,3), (2,3), hence the pair named in the
  // message.
  bad.coefficients[2] = std::nan("");
  EXPECT_THROW_MSG(writeSpinSystemFile(path, bad), FileWriteError,
                   path + ": the coefficient of pair (2,3) is not a finite number");

  const std::string missing = dir.file("no/such/folder/spin.dat");
  EXPECT_THROW_MSG(writeSpinSystemFile(missing, threeSites()), FileWriteError,
                   missing + ": cannot be written: No such file or directory");

  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_THROW_MSG(writeSpinSystemFile(dir.file("folder"), threeSites()), FileWriteError,
                   dir.file("folder") + ": is not a regular file");

  SpinSystemValues mismatched = threeSites();
  // Three sites need three coefficients. Two is a caller's mistake rather than a failure to write,
  // so the error is InternalError and not FileWriteError.
  mismatched.coefficients.pop_back();
  EXPECT_THROW(spinSystemText(mismatched), InternalError);
}

TEST(SpinSystemValuesReading, KeepsThePopulationsAsWrittenAndRefusesWhatARunRefuses) {
  TempDir dir;
  const SpinSystemValues values = readSpinSystemValues(dir.write(
      "three.dat", "3 sites\n400\n1.20 1.0 0.5\n2.35 2.0 0.5   site 2\n3.10 1.0 0.4\nsep\n1.0 0.5\n0.0\n"));
  // The populations stay 1, 2, 1; divided by their sum they would be 0.25, 0.5, 0.25.
  EXPECT_EQ(values, threeSites());

  EXPECT_THROW(readSpinSystemValues(dir.write("negative.dat", "-1\n400\n")), RangeError);
  // The file has no site lines, yet the error is about the count: it is refused before the sites
  // are needed.
  EXPECT_THROW(readSpinSystemValues(dir.write("many.dat", "15\n400\n")), TooManySitesError);
  EXPECT_THROW(readSpinSystemValues(dir.write("malformed.dat", "2\n400\n1 1 x\n2 1 0.1\nsep\n1\n")), IoError);
  EXPECT_THROW(readSpinSystemValues(dir.file("missing.dat")), IoError);

  SpinSystemValues empty = threeSites();
  // With every population zero the sum is zero, and there is nothing to divide by.
  for (SiteValues& site : empty.sites) site.population = 0;
  EXPECT_THROW(normalisedSpinSystem(empty), FloatError);
}

}  // namespace
