// The viewer's readers: each format, comments and separators, the errors with their
// line, and the spectrometer frequency taken from an spc file's axis line.

#include "spectra/spectrum_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spectra/frequency_axis.h"
#include "temp_dir.h"
#ifndef _WIN32
#include "special_files.h"
#endif
#include "five_point_output.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

TEST(SpectrumReader, EachFormat) {
  struct Case {
    const char* name;
    std::string text;
    bool measuredInPpm;
    SpectrumFormat format;
    FrequencyUnit unit;
    std::vector<double> x, y;
    std::optional<double> mhz;
  };
  const Case cases[] = {
      {"xy",
       kFivePointXy,
       false,
       SpectrumFormat::Xy,
       FrequencyUnit::Hz,
       {-1000, -500, 0, 500, 1000},
       {0.5, 1, 4, 2, 0.25},
       {}},
      // --ppm is for measured text; our XY files stay in Hz.
      {"xy with --ppm",
       kFivePointXy,
       true,
       SpectrumFormat::Xy,
       FrequencyUnit::Hz,
       {-1000, -500, 0, 500, 1000},
       {0.5, 1, 4, 2, 0.25},
       {}},
      // From the highest frequency down: 10 ppm first, the values as the file holds them.
      {"spc",
       kFivePointSpc,
       false,
       SpectrumFormat::Spc,
       FrequencyUnit::Ppm,
       {10, 5, 0, -5, -10},
       {6.66666666666667E-0002, 5.33333333333333E-0001, 1.06666666666667E+0000, 2.66666666666667E-0001,
        1.33333333333333E-0001},
       100},
      {"measured, blanks and comments",
       "# exported spectrum\n; second comment\n\n  1.5   10\n   # indented comment\n2.5 20\n-3e1\t+4.25E+1\n",
       false,
       SpectrumFormat::Measured,
       FrequencyUnit::Hz,
       {1.5, 2.5, -30},
       {10, 20, 42.5},
       {}},
      {"measured, commas and tabs, in ppm",
       "#x,y\r\n7.5,1\r\n7.25 ,\t2\r\n7.0,3",
       true,
       SpectrumFormat::Measured,
       FrequencyUnit::Ppm,
       {7.5, 7.25, 7.0},
       {1, 2, 3},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectSpectrumFormat(c.text), c.format);
    const Spectrum s = parseSpectrum(c.text, "dir/file.dat", c.measuredInPpm);
    EXPECT_EQ(s.name, "file.dat");
    EXPECT_EQ(s.unit, c.unit);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.mhz, c.mhz);
  }
}

TEST(SpectrumReader, ACommentLineStatesTheUnitOfMeasuredText) {
  struct Case {
    const char* text;
    bool optionPpm;
    FrequencyUnit unit;
  };
  const Case cases[] = {
      {"# ppm intensity\n3.1 5\n3.2 6\n", false, FrequencyUnit::Ppm},
      {"#PPM\n3.1 5\n3.2 6\n", false, FrequencyUnit::Ppm},
      {"# unit: ppm\n3.1 5\n3.2 6\n", false, FrequencyUnit::Ppm},
      {"# frequency (ppm) measured fitted residual\n3.1 5\n3.2 6\n", false, FrequencyUnit::Ppm},
      {"# Hz, intensity\n1240 5\n1280 6\n", true, FrequencyUnit::Hz},  // the file's own word wins
      {"# remark\n# x [hz] y\n1240 5\n1280 6\n", true, FrequencyUnit::Hz},
      // A unit in the middle of a remark states nothing; the option decides.
      {"# shifts drift by 0.0004 ppm/K\n1240 5\n1280 6\n", false, FrequencyUnit::Hz},
      {"# 400 MHz: 1 ppm = 400 Hz\n3.1 5\n3.2 6\n", true, FrequencyUnit::Ppm},
      {"; ppm\n1240 5\n1280 6\n", false, FrequencyUnit::Hz},
      {"1240 5\n1280 6\n", false, FrequencyUnit::Hz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseSpectrum(c.text, "m.txt", c.optionPpm).unit, c.unit);
  }
}

TEST(SpectrumReader, MalformedFilesNameTheLine) {
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"m.txt", "1 2\n3 x\n", "m.txt:2: 'x' is not a number"},
      {"m.txt", "1 2\n\n# comment\n1 2 3\n", "m.txt:4: expected 2 numbers on the line, found 3"},
      {"m.txt", "1.5\n", "m.txt:1: expected 2 numbers on the line, found 1"},
      {"m.txt", "; header\n1e999 2\n", "m.txt:2: '1e999' is beyond the range of numbers"},
      {"m.txt", "# nothing but comments\n", "m.txt: holds no data lines"},
      {"m.txt", "", "m.txt: holds no data lines"},
      // An XY file cut short in its third line is read as text and fails there.
      {"x.dat", "  -1000.0000000   0.500\r\n   -500.0000000   1.000\r\n      0.00",
       "x.dat:3: expected 2 numbers on the line, found 1"},
      {"s.spc", "0\r\n", "s.spc:1: the point count is not a positive number"},
      {"s.spc", "5\r\n", "s.spc:2: the file ends before the axis line"},
      {"s.spc", "5\r\n 1.0E+0001 -5.0E+0000 -1.0E+0003  5.0E+0002\r\n",
       "s.spc:3: the file ends before the scale line"},
      {"s.spc", "5\r\n 1.0E+0001 -5.0E+0000 -1.0E+0003\r\n",
       "s.spc:2: the axis line needs four numbers, it has 3"},
      {"s.spc", "5\r\n 1.0E+0001 -5.0E+0000 -1.0E+0003  5.0E+0002\r\n 3.75E+0000 0.0\r\n",
       "s.spc:4: the file ends before the value line"},
      {"s.spc", "5\r\n 1.0E+0001 -5.0E+0000 -1.0E+0003  5.0E+0002\r\n 3.75E+0000 0.0\r\n 1 2 3 4\r\n",
       "s.spc:4: expected 5 values, found 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW_MSG(parseSpectrum(c.text, c.file, false), SpectrumReadError, c.message);
  }
}

TEST(SpectrumReader, FileThatCannotBeOpened) {
  TempDir dir;
  const std::string path = dir.file("absent.dat");
  EXPECT_THROW_MSG(readSpectrumFile(path, false), SpectrumReadError,
                   path + ": cannot be opened: No such file or directory");
  dir.write("present.dat", kFivePointXy);
  EXPECT_EQ(readSpectrumFile(dir.file("present.dat"), false).y.size(), 5u);
#ifndef _WIN32
  // A FIFO with no writer or an endless device would hold a reader for ever.
  for (const std::string& special : {makeFifo(dir.file("fifo.dat")), std::string("/dev/zero")}) {
    EXPECT_THROW_MSG(readSpectrumFile(special, false), SpectrumReadError,
                     special + ": is not a regular file");
  }
#endif
}

// The spectrometer frequency comes from the axis line: the steps when the range is wider
// than one frequency, the upper ends otherwise, and none when both ends are zero.
TEST(SpectrumReader, SpcFrequencyFromTheAxisLine) {
  struct Case {
    const char* axisLine;
    std::optional<double> mhz;
    std::vector<double> ppm;
  };
  const Case cases[] = {
      {" 1.00000000000000E+0001 -5.00000000000000E+0000 -1.00000000000000E+0003  5.00000000000000E+0002",
       100,
       {10, 5, 0}},
      {" 5.00000000000000E+0000  0.00000000000000E+0000  5.00000000000000E+0002  0.00000000000000E+0000",
       100,
       {5, 5, 5}},
      {" 0.00000000000000E+0000  0.00000000000000E+0000  0.00000000000000E+0000  0.00000000000000E+0000",
       {},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axisLine);
    const std::string text = std::string("3\r\n") + c.axisLine + "\r\n 1.0E+0000 0.0\r\n 1 1 1\r\n";
    const Spectrum s = parseSpectrum(text, "s.spc", false);
    EXPECT_EQ(s.mhz, c.mhz);
    EXPECT_EQ(s.x, c.ppm);
  }
}

// The shipped example written in both styles: the spc file's points, converted to Hz with
// the frequency from its axis line, are the XY file's points from the top down, and its
// values times the scale are the XY values.
TEST(SpectrumReader, SpcAxisMatchesTheXyFileOfTheSameRun) {
  const Spectrum spc = readSpectrumFile(fixturePath("examples/two_site_coalescence.spc"), false);
  const Spectrum xy = readSpectrumFile(fixturePath("examples/two_site_coalescence.xy.dat"), false);
  ASSERT_TRUE(spc.mhz.has_value());
  EXPECT_NEAR(*spc.mhz, 400, 400 * 1e-13);
  EXPECT_EQ(chooseFrequencyAxis({spc}, std::nullopt).unit, FrequencyUnit::Ppm);

  const std::optional<std::vector<double>> hz = frequenciesIn(spc, FrequencyUnit::Hz, std::nullopt);
  ASSERT_TRUE(hz.has_value());
  ASSERT_EQ(hz->size(), xy.x.size());
  const double scale = 2.80444587696205E+0001;  // the fixture's scale line
  const std::size_t n = xy.x.size();
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR((*hz)[i], xy.x[n - 1 - i], 1e-6);
    EXPECT_NEAR(spc.y[i] * scale, xy.y[n - 1 - i], 0.0005 + 1e-12);
  }
}

TEST(FrequencyAxis, PpmWheneverEverySpectrumHasAFrequency) {
  Spectrum spc;
  spc.unit = FrequencyUnit::Ppm;
  spc.x = {10, 0};
  spc.mhz = 100;
  Spectrum xy;
  xy.x = {1000, 0};
  Spectrum measuredPpm;
  measuredPpm.unit = FrequencyUnit::Ppm;
  measuredPpm.x = {2.5};

  struct Case {
    const char* name;
    std::vector<Spectrum> spectra;
    std::optional<double> fallbackMhz;
    FrequencyUnit unit;
    std::optional<double> mhz;
  };
  const Case cases[] = {
      {"spc", {spc}, {}, FrequencyUnit::Ppm, 100},
      {"xy", {xy}, {}, FrequencyUnit::Hz, {}},
      {"xy with --mhz", {xy}, 400, FrequencyUnit::Ppm, 400},
      {"spc and xy", {xy, spc}, {}, FrequencyUnit::Hz, 100},
      {"spc and xy with --mhz", {xy, spc}, 400, FrequencyUnit::Ppm, 100},
      {"measured ppm and xy", {measuredPpm, xy}, {}, FrequencyUnit::Hz, {}},
      {"nothing yet", {}, {}, FrequencyUnit::Hz, {}},
      {"nothing yet with --mhz", {}, 400, FrequencyUnit::Ppm, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrequencyAxis axis = chooseFrequencyAxis(c.spectra, c.fallbackMhz);
    EXPECT_EQ(axis.unit, c.unit);
    EXPECT_EQ(axis.mhz, c.mhz);
  }

  // Each spectrum converts with its own frequency first, the fallback second.
  EXPECT_EQ(frequenciesIn(spc, FrequencyUnit::Hz, 400), (std::vector<double>{1000, 0}));
  EXPECT_EQ(frequenciesIn(xy, FrequencyUnit::Ppm, 400), (std::vector<double>{2.5, 0}));
  EXPECT_EQ(frequenciesIn(measuredPpm, FrequencyUnit::Hz, std::nullopt), std::nullopt);
}

TEST(FrequencyAxis, ReadingInBothUnits) {
  const AxisReading ppm = readAxis({FrequencyUnit::Ppm, 400}, 3);
  EXPECT_EQ(ppm.ppm, 3);
  EXPECT_EQ(ppm.hz, 1200);
  const AxisReading hz = readAxis({FrequencyUnit::Hz, 400}, 1300);
  EXPECT_EQ(hz.ppm, 3.25);
  EXPECT_EQ(hz.hz, 1300);
  const AxisReading unknown = readAxis({FrequencyUnit::Hz, {}}, 50);
  EXPECT_EQ(unknown.ppm, std::nullopt);
  EXPECT_EQ(unknown.hz, 50);
}

}  // namespace
