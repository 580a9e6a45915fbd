// The JCAMP-DX and CSV writers: a small spectrum written byte for byte as worked out by
// hand, the line rules of DIFDUP form, round trips through the reader to within the
// resolution of the Y factor, and the names of several exported files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "spectra/bruker_reader.h"
#include "spectra/csv_writer.h"
#include "spectra/export_paths.h"
#include "spectra/jcamp_reader.h"
#include "spectra/jcamp_writer.h"
#include "spectra/text_lines.h"
#include "spectra_fixtures.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

Spectrum spectrum(FrequencyUnit unit, std::vector<double> x, std::vector<double> y,
                  std::optional<double> mhz = {}) {
  Spectrum s;
  s.name = "w.dat";
  s.unit = unit;
  s.x = std::move(x);
  s.y = std::move(y);
  s.mhz = mhz;
  return s;
}

// The largest |y| is 5 = 1.25 x 2^2, so YFACTOR = 2^(2-29) and 5 becomes 5 x 2^27 = 671088640.
// The ordinates 0, 2^27 (three times), 5 x 2^27, 3 x 2^27 are written as "@", then the
// differences 134217728, 0 twice (DUP "T"), 536870912 and -268435456; the last line
// repeats the last ordinate as the check.
TEST(JcampWriter, WorkedExample) {
  Spectrum s = spectrum(FrequencyUnit::Hz, {10, 20, 30, 40, 50, 60}, {0, 1, 1, 1, 5, 3}, 100);
  // Line ends and other control characters in a title become spaces, so that what is
  // written is always read as text.
  s.title = "two\npeaks\t\x01\x7F";
  s.nucleus = "1H";
  s.temperature = 298.15;
  const std::string expected =
      "##TITLE= two peaks   \r\n"
      "##JCAMP-DX= 5.01\r\n"
      "##DATA TYPE= NMR SPECTRUM\r\n"
      "##DATA CLASS= XYDATA\r\n"
      "##ORIGIN= Vorlamm\r\n"
      "##OWNER=\r\n"
      "##.OBSERVE FREQUENCY= 100\r\n"
      "##.OBSERVE NUCLEUS= ^1H\r\n"
      "##TEMPERATURE= 25\r\n"
      "##XUNITS= HZ\r\n"
      "##YUNITS= ARBITRARY UNITS\r\n"
      "##XFACTOR= 1\r\n"
      "##YFACTOR= 7.450580596923828E-09\r\n"
      "##FIRSTX= 10\r\n"
      "##LASTX= 60\r\n"
      "##DELTAX= 10\r\n"
      "##FIRSTY= 0\r\n"
      "##NPOINTS= 6\r\n"
      "##XYDATA= (X++(Y..Y))\r\n"
      "10@J34217728%TN36870912k68435456\r\n"
      "60D02653184\r\n"
      "##END=\r\n";
  EXPECT_EQ(jcampText(s), expected);
  EXPECT_EQ(std::ldexp(1.0, -27), 7.450580596923828E-09);
  // A title of control characters alone would otherwise make the file look binary.
  s.title = std::string(400, '\x01');
  EXPECT_EQ(parseJcamp(jcampText(s), "t.jdx").y.size(), 6u);
}

TEST(JcampWriter, SpectraInPpm) {
  // 8 to 6 ppm at 50 MHz: 400 to 300 Hz.
  const Spectrum ppm = spectrum(FrequencyUnit::Ppm, {8, 7, 6}, {-1, 0, 1});
  EXPECT_THROW_MSG(jcampText(ppm), Error,
                   "the spectrum w.dat is in ppm and its spectrometer frequency is unknown");
  const std::string text = jcampText(ppm, 50.0);
  EXPECT_NE(text.find("##.OBSERVE FREQUENCY= 50\r\n##XUNITS= HZ\r\n"), std::string::npos);
  EXPECT_NE(text.find("##FIRSTX= 400\r\n##LASTX= 300\r\n##DELTAX= -50\r\n"), std::string::npos);
  // The largest magnitude 1 = 2^0: YFACTOR 2^-29, ordinates -2^29, 0, 2^29; the difference
  // 2^29 twice.
  EXPECT_NE(text.find("\r\n400e36870912N36870912T\r\n300E36870912\r\n##END=\r\n"), std::string::npos);

  EXPECT_THROW_MSG(jcampText(spectrum(FrequencyUnit::Hz, {}, {})), Error,
                   "the spectrum w.dat has no points to write");
  EXPECT_THROW_MSG(jcampText(spectrum(FrequencyUnit::Hz, {1, 2}, {0, NAN})), Error,
                   "the spectrum w.dat has a point that is no finite number");
}

TEST(JcampWriter, OnePointAndSilence) {
  // 2 = 2^1: YFACTOR 2^-28, the ordinate 2^29.
  EXPECT_NE(jcampText(spectrum(FrequencyUnit::Hz, {5}, {2}))
                .find("##XYDATA= (X++(Y..Y))\r\n5E36870912\r\n##END=\r\n"),
            std::string::npos);
  // All zero: YFACTOR 1, one line of repeated zero differences.
  const std::string zeros = jcampText(spectrum(FrequencyUnit::Hz, {1, 2, 3, 4}, {0, 0, 0, 0}));
  EXPECT_NE(zeros.find("##YFACTOR= 1\r\n"), std::string::npos);
  EXPECT_NE(zeros.find("\r\n1@%U\r\n4@\r\n"), std::string::npos);
}

// Every line at most 80 characters; every line after one ending in a difference opens
// with the check value, which the reader verifies; the points come back to within half
// of YFACTOR.
TEST(JcampWriter, RoundTripOfALongSpectrum) {
  std::vector<double> x, y;
  for (int i = 0; i < 2000; ++i) {
    x.push_back(5000.0 - 0.25 * i);
    // A Lorentzian on a flat baseline, with plateaus that DUP shortens.
    y.push_back(i < 300 ? 0.0 : 1e6 / (1 + std::pow((i - 1000) / 15.0, 2)) - 37.5);
  }
  const Spectrum s = spectrum(FrequencyUnit::Hz, x, y, 400.0);
  const std::string text = jcampText(s);
  bool hasDup = false;
  for (const TextLine& line : splitTextLines(text)) {
    EXPECT_LE(line.text.size(), 80u) << line.number;
    if (!line.text.starts_with("##") && line.text.find_first_of("STUVWXYZs") != std::string_view::npos)
      hasDup = true;
  }
  EXPECT_TRUE(hasDup);
  const Spectrum back = parseJcamp(text, "back.jdx");
  const double yFactor = std::ldexp(1.0, std::ilogb(1e6 - 37.5) - 29);
  ASSERT_EQ(back.y.size(), y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    EXPECT_NEAR(back.y[i], y[i], yFactor / 2) << i;
    EXPECT_NEAR(back.x[i], x[i], 1e-9) << i;
  }
  EXPECT_EQ(back.mhz, 400.0);
}

// Real spectra: a Bruker 1r holds integers times 2^NC_proc, which come back exactly; the
// MestReNova file's values come back to within half of the Y factor.
TEST(JcampWriter, RoundTripOfRealSpectra) {
  const Spectrum bruker = readBrukerProcessed(spectraFixture("bruker/aspirin-1h/1/pdata/1"));
  const Spectrum back = parseJcamp(jcampText(bruker), "aspirin.jdx");
  EXPECT_EQ(back.y, bruker.y);
  EXPECT_EQ(back.mhz, bruker.mhz);
  EXPECT_EQ(back.temperature.has_value(), true);
  EXPECT_NEAR(*back.temperature, 298, 1e-9);
  EXPECT_EQ(back.nucleus, "1H");
  ASSERT_EQ(back.x.size(), bruker.x.size());
  for (std::size_t i = 0; i < back.x.size(); i += 1000)
    EXPECT_NEAR(back.x[i] / *back.mhz, bruker.x[i], 1e-9) << i;

  const Spectrum rutin = readJcampFile(spectraFixture("jcamp/Rutin_3080ug200uL_DMSOd6_qHNMR_400MHz_JDX.jdx"));
  const Spectrum again = parseJcamp(jcampText(rutin), "rutin.jdx");
  const double largest = std::max(std::fabs(*std::max_element(rutin.y.begin(), rutin.y.end())),
                                  std::fabs(*std::min_element(rutin.y.begin(), rutin.y.end())));
  const double yFactor = std::ldexp(1.0, std::ilogb(largest) - 29);
  ASSERT_EQ(again.y.size(), rutin.y.size());
  for (std::size_t i = 0; i < rutin.y.size(); ++i) {
    EXPECT_NEAR(again.y[i], rutin.y[i], yFactor / 2) << i;
    EXPECT_NEAR(again.x[i], rutin.x[i], 1e-9) << i;
  }
}

TEST(JcampWriter, UnevenPointsAsPairs) {
  const Spectrum s = spectrum(FrequencyUnit::Hz, {1, 2, 4}, {1, 2, 3});
  const std::string text = jcampText(s);
  EXPECT_NE(text.find("##DATA CLASS= XYPOINTS\r\n"), std::string::npos);
  EXPECT_EQ(text.find("##DELTAX"), std::string::npos);
  EXPECT_NE(text.find("##XYPOINTS= (XY..XY)\r\n1, 268435456\r\n2, 536870912\r\n4, 805306368\r\n##END=\r\n"),
            std::string::npos);
  const Spectrum back = parseJcamp(text, "p.jdx");
  EXPECT_EQ(back.x, s.x);
  EXPECT_EQ(back.y, s.y);
}

TEST(JcampWriter, WritesAFile) {
  TempDir dir;
  const Spectrum s = spectrum(FrequencyUnit::Hz, {10, 20, 30}, {3, 2, 1}, 400.0);
  writeJcampFile(s, dir.file("out.jdx"));
  const Spectrum back = readJcampFile(dir.file("out.jdx"));
  EXPECT_EQ(back.x, s.x);
  EXPECT_EQ(back.y, s.y);
  EXPECT_EQ(back.name, "out.jdx");
}

TEST(CsvWriter, KnownAndUnknownFrequencies) {
  struct Case {
    const char* name;
    Spectrum s;
    std::optional<double> fallbackMhz;
    const char* text;
    std::optional<std::string> emptyColumn;
  };
  const Case cases[] = {
      {"Hz with a frequency",
       spectrum(FrequencyUnit::Hz, {100, 250}, {1, -0.5}, 100.0),
       {},
       "hz,ppm,intensity\r\n100,1,1\r\n250,2.5,-0.5\r\n",
       {}},
      {"ppm without a frequency",
       spectrum(FrequencyUnit::Ppm, {7.25, 7}, {3, 4}),
       {},
       "hz,ppm,intensity\r\n,7.25,3\r\n,7,4\r\n",
       "the hz column is empty: the spectrum w.dat is in ppm and its spectrometer frequency is unknown"},
      {"Hz without a frequency",
       spectrum(FrequencyUnit::Hz, {1e-7, 2e21}, {5, 6}),
       {},
       "hz,ppm,intensity\r\n1E-07,,5\r\n2E+21,,6\r\n",
       "the ppm column is empty: the spectrum w.dat is in Hz and its spectrometer frequency is unknown"},
      {"ppm with the fallback frequency",
       spectrum(FrequencyUnit::Ppm, {2}, {0.1}),
       400.0,
       "hz,ppm,intensity\r\n800,2,0.1\r\n",
       {}},
      {"no points",
       spectrum(FrequencyUnit::Hz, {}, {}),
       {},
       "hz,ppm,intensity\r\n",
       "the ppm column is empty: the spectrum w.dat is in Hz and its spectrometer frequency is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(csvText(c.s, c.fallbackMhz), c.text);
    EXPECT_EQ(emptyCsvColumn(c.s, c.fallbackMhz), c.emptyColumn);
  }
  TempDir dir;
  writeCsvFile(cases[0].s, dir.file("x.csv"));
  EXPECT_EQ(dir.read("x.csv"), cases[0].text);
}

TEST(ExportPaths, OneFileASpectrum) {
  EXPECT_EQ(exportPaths("out/x.jdx", 1), (std::vector<std::string>{"out/x.jdx"}));
  EXPECT_EQ(exportPaths("out/x.jdx", 3),
            (std::vector<std::string>{"out/x-1.jdx", "out/x-2.jdx", "out/x-3.jdx"}));
  EXPECT_EQ(exportPaths("x.tar.csv", 2), (std::vector<std::string>{"x.tar-1.csv", "x.tar-2.csv"}));
  EXPECT_EQ(exportPaths("a.b/x", 2), (std::vector<std::string>{"a.b/x-1", "a.b/x-2"}));
  EXPECT_TRUE(exportPaths("x.csv", 0).empty());
}

}  // namespace
