// JCAMP-DX as spectrometer software writes it: two real files checked against values read
// from them by hand, small texts for each layout and label, and the faults with the line
// they name.

#include "spectra/jcamp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "spectra_fixtures.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Checks the JCAMP-DX reader from whole files down to single labels. Two fixture files go through
// readJcampFile and are compared with numbers worked out from their raw text, while most other
// cases are short texts given to parseJcamp. The builders xyFile and ntuples wrap the varying
// labels and data in a fixed header, so the line numbers in the expected messages depend on how
// many lines that header has. The table-driven tests trace the row's name or file, which ties a
// failed expectation to its row. The tests share constants but no mutable state, so their order
// does not matter.
std::string fixture(const std::string& name) { return spectraFixture(name); }

// TopSpin's export of a processed aspirin spectrum: NTUPLES, DIF compression.
TEST(JcampReader, TopSpinNtuples) {
  const Spectrum s = readJcampFile(fixture("jcamp/aspirin-1h.dx"));
  EXPECT_EQ(s.name, "aspirin-1h.dx");
  EXPECT_EQ(s.title, "1H BBI");
  EXPECT_EQ(s.nucleus, "1H");       // ##.OBSERVE NUCLEUS= ^1H
  EXPECT_EQ(s.temperature, 298.0);  // ##$TE= 298
  EXPECT_EQ(s.mhz, 300.132250975);  // ##.OBSERVE FREQUENCY
  EXPECT_EQ(s.unit, FrequencyUnit::Hz);
  ASSERT_EQ(s.y.size(), 32768u);  // ##VAR_DIM
  // The first data line, "32767a18793J479J106m69n09M04K64j28O69J222K6r65K83J902J431O2j58j66j113",
  // summed by hand; the next line opens with its check value a13453.
  const std::vector<double> firstLine{-118793, -117314, -116208, -116677, -117186, -116782, -116518,
                                      -116646, -115977, -114755, -114729, -115694, -115411, -113509,
                                      -112078, -112016, -112174, -112340, -113453};
  // Each ordinate after the first is the one before it plus a difference, so a single misread
  // digit shifts the rest of the row. In J479 the J stands for a leading +1: -118793 + 1479 =
  // -117314. Lower-case letters carry a minus: m69 is -469 and takes -116208 to -116677.
  EXPECT_EQ(std::vector<double>(s.y.begin(), s.y.begin() + 19), firstLine);
  EXPECT_EQ(s.y.back(), -78595);  // the final check line "0g8595", and ##LAST
  // ##MIN and ##MAX of SPECTRUM/REAL.
  EXPECT_EQ(*std::max_element(s.y.begin(), s.y.end()), 440519097);
  EXPECT_EQ(*std::min_element(s.y.begin(), s.y.end()), -118793);
  // ##FIRST= 4789.12587366797 Hz and ##LAST= 0, moved so that point 1 lies at 15.47866 ppm
  // (##.SHIFT REFERENCE= INTERNAL, CDCl3, 1, 15.47866).
  const double firstHz = 15.47866 * 300.132250975;
  // The shift reference moves the axis as a whole, so the distance between the two ends must still
  // be the unshifted width of 4789.12587366797 Hz.
  EXPECT_NEAR(s.x.front(), firstHz, 1e-9);
  EXPECT_NEAR(s.x.back(), firstHz - 4789.12587366797, 1e-9);
  // 32768 points have 32767 gaps, so the step is about 0.14616 Hz. It is negative because the axis
  // runs from the highest frequency down.
  EXPECT_NEAR(s.x[1] - s.x[0], -4789.12587366797 / 32767, 1e-12);
  // The largest peak at point 27075, where the file's own procs records YMAX_p: 2.294 ppm.
  const auto peak = std::max_element(s.y.begin(), s.y.end()) - s.y.begin();
  // The distance from begin() counts from 0, while the file counts points from 1, hence 27074 for
  // point 27075.
  EXPECT_EQ(peak, 27074);
  EXPECT_NEAR(s.x[static_cast<std::size_t>(peak)] / 300.132250975,
              15.47866 - 27074 * 4789.12587366797 / 32767 / 300.132250975, 1e-9);
}

// MestReNova's export of a JEOL spectrum: a LINK block around an XYDATA block, tabs after
// the labels, DIF compression, the final check line.
TEST(JcampReader, MestReNovaXyData) {
  const Spectrum s = readJcampFile(fixture("jcamp/Rutin_3080ug200uL_DMSOd6_qHNMR_400MHz_JDX.jdx"));
  const double yFactor = 4.9776292514548946375e-08;  // ##YFACTOR
  EXPECT_EQ(s.title, "Rutin_RUTI01_3080u200u");
  EXPECT_EQ(s.nucleus, "1H");
  // The optional must stay empty here, rather than hold a default temperature.
  EXPECT_FALSE(s.temperature);
  EXPECT_EQ(s.mhz, 399.78219837824997285);
  EXPECT_EQ(s.unit, FrequencyUnit::Hz);
  ASSERT_EQ(s.y.size(), 52430u);  // ##NPOINTS
  // Both ends are compared exactly. An axis built by adding the step 52429 times would gather
  // rounding error and could miss the last value.
  EXPECT_EQ(s.x.front(), 7604.450041814470751);
  EXPECT_EQ(s.x.back(), -408.37047100600989324);
  // The step follows from the ends and the gap count: (-408.37047 - 7604.45004) / 52429 is about
  // -0.1528318.
  EXPECT_NEAR(s.x[1] - s.x[0], -0.15283183949380077515, 1e-9);  // ##DELTAX
  // "7604g349mmmmJ0J1...": -7349, then -4 four times, +10, +11.
  const std::vector<double> first{-7349, -7353, -7357, -7361, -7365, -7355, -7344};
  // The differences add up as integers and the factor is applied to the sum, so the comparison
  // needs to allow no more than the last few bits, which is what EXPECT_DOUBLE_EQ does.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_DOUBLE_EQ(s.y[i], first[i] * yFactor) << i;
  EXPECT_DOUBLE_EQ(s.y.back(), -6489 * yFactor);  // the final check line "-408f489"
  // ##FIRSTY, ##MAXY and ##MINY hold the unrounded values: within one step of YFACTOR.
  EXPECT_NEAR(s.y.front(), -0.00036584879853762686253, yFactor);
  // A tolerance of half a step would be too tight: ##FIRSTY divided by YFACTOR is about -7349.86,
  // yet the table holds -7349, so the stored integers are not rounded to the nearest.
  EXPECT_NEAR(*std::max_element(s.y.begin(), s.y.end()), 0.12090309709310531616, yFactor);
  EXPECT_NEAR(*std::min_element(s.y.begin(), s.y.end()), -0.00038488773861899971962, yFactor);
}

// A one-block file around the given labels and data lines.
std::string xyFile(const std::string& labels, const std::string& table, const std::string& data) {
  return "##TITLE= t\n##JCAMP-DX= 5.01\n##DATA TYPE= NMR SPECTRUM\n" + labels + table + "\n" + data +
         "##END=\n";
}

const std::string kHz = "##XUNITS= HZ\n##FIRSTX= 400\n##LASTX= 100\n##NPOINTS= 4\n";

TEST(JcampReader, LayoutsAndLabels) {
  struct Case {
    const char* name;
    std::string text;
    FrequencyUnit unit;
    std::vector<double> x, y;
    // Empty means that the spectrum must report no frequency, as in the LINK row, where the outer
    // block's 999 must not leak into the inner spectrum.
    std::optional<double> mhz;
  };
  // In the YFACTOR row, "40@JJJ" opens with the abscissa 40, which XFACTOR 10 turns into 400. The
  // "@" is the ordinate 0 and each J adds 1, so 0, 1, 2, 3 are halved to 0, 0.5, 1, 1.5. In "10C"
  // the C is 3, the check value repeating the last ordinate, so it adds no fifth point. XYPOINTS
  // pairs stay in the order written: abscissas 1, 5, 3 times 2 give 2, 10, 6, unsorted.
  const Case cases[] = {
      {"XYDATA in Hz from 0 ppm",
       xyFile(kHz + "##.OBSERVE FREQUENCY= 100\n", "##XYDATA= (X++(Y..Y))", "400 1 2 3 4\n"),
       FrequencyUnit::Hz,
       {400, 300, 200, 100},
       {1, 2, 3, 4},
       100},
      {"YFACTOR scales, XFACTOR leaves FIRSTX alone",
       xyFile(kHz + "##XFACTOR= 10\n##YFACTOR= 0.5\n", "##XYDATA= (X++(Y..Y))", "40@JJJ\n10C\n"),
       FrequencyUnit::Hz,
       {400, 300, 200, 100},
       {0, 0.5, 1, 1.5},
       {}},
      {"XYDATA in ppm",
       xyFile("##XUNITS= PPM\n##FIRSTX= 8\n##LASTX= 2\n##NPOINTS= 3\n", "##XYDATA=(X++(Y..Y))", "8 5 6 7\n"),
       FrequencyUnit::Ppm,
       {8, 5, 2},
       {5, 6, 7},
       {}},
      {"XYPOINTS with factors and separators",
       xyFile("##XUNITS= HZ\n##XFACTOR= 2\n##YFACTOR= 3\n##NPOINTS= 3\n", "##XYPOINTS= (XY..XY)",
              "1, 1; 5, 2\n3 ,3\n"),
       FrequencyUnit::Hz,
       {2, 10, 6},
       {3, 6, 9},
       {}},
      // Labels compare without case, blanks, "-", "/" and "_"; "$$" comments go.
      {"labels spelled freely, comments",
       xyFile(
           "##x units= hz $$ unit\n##First_X= 400\n##LAST-X= 100\n##N POINTS= 4\n##.Observe Frequency= 50\n",
           "##XY DATA= (X++(Y..Y)) $$ compressed", "$$ data follow\n400@JJJ $$ line\n100C\n"),
       FrequencyUnit::Hz,
       {400, 300, 200, 100},
       {0, 1, 2, 3},
       50},
      // Point 2 (300 Hz) lies at 5 ppm at 100 MHz: every Hz value moves by +200.
      {"shift reference",
       xyFile(kHz + "##.OBSERVE FREQUENCY= 100\n##.SHIFT REFERENCE= INTERNAL, TMS, 2, 5\n",
              "##XYDATA= (X++(Y..Y))", "400 1 2 3 4\n"),
       FrequencyUnit::Hz,
       {600, 500, 400, 300},
       {1, 2, 3, 4},
       100},
      {"shift reference without a frequency is not applied",
       xyFile(kHz + "##.SHIFT REFERENCE= INTERNAL, TMS, 2, 5\n", "##XYDATA= (X++(Y..Y))", "400 1 2 3 4\n"),
       FrequencyUnit::Hz,
       {400, 300, 200, 100},
       {1, 2, 3, 4},
       {}},
      {"CR line ends and a byte-order mark",
       "\xEF\xBB\xBF##TITLE= t\r##XUNITS= HZ\r##FIRSTX= 2\r##LASTX= 1\r##NPOINTS= 2\r##XYDATA= "
       "(X++(Y..Y))\r2 7 8\r##END=\r",
       FrequencyUnit::Hz,
       {2, 1},
       {7, 8},
       {}},
      {"one point",
       xyFile("##XUNITS= HZ\n##FIRSTX= 5\n##LASTX= 5\n##NPOINTS= 1\n", "##XYDATA= (X++(Y..Y))", "5 9\n"),
       FrequencyUnit::Hz,
       {5},
       {9},
       {}},
      {"LINK block: the inner block's labels count",
       "##TITLE= link\n##DATA TYPE= LINK\n##.OBSERVE FREQUENCY= 999\n##TITLE= inner\n" + kHz +
           "##XYDATA= (X++(Y..Y))\n400 1 2 3 4\n##END=\n##END=\n",
       FrequencyUnit::Hz,
       {400, 300, 200, 100},
       {1, 2, 3, 4},
       {}},
      {"NTUPLES with the real page second and (XR..XR)",
       "##TITLE= n\n##DATA CLASS= NTUPLES\n##NTUPLES= NMR SPECTRUM\n##VAR_NAME= FREQUENCY, SPECTRUM/IMAG, "
       "SPECTRUM/REAL\n"
       "##SYMBOL= X, I, R\n##VAR_TYPE= INDEPENDENT, DEPENDENT, DEPENDENT\n##VAR_DIM= 2, 2, 2\n##UNITS= PPM, "
       "ARBITRARY UNITS, ARBITRARY UNITS\n"
       "##FACTOR= 0.5, 1, 10\n##PAGE= N=1\n##DATA TABLE= (X++(I..I)), XYDATA\n4 9 9\n##PAGE= N=2\n##DATA "
       "TABLE= (XR..XR), PEAKS\n4, 1\n2, 2\n"
       "##END NTUPLES= NMR SPECTRUM\n##END=\n",
       FrequencyUnit::Ppm,
       {2, 1},
       {10, 20},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Detection must accept what the parser accepts, including the row that starts with a
    // byte-order mark.
    EXPECT_TRUE(looksLikeJcamp(c.text));
    const Spectrum s = parseJcamp(c.text, "dir/t.jdx");
    EXPECT_EQ(s.name, "t.jdx");
    EXPECT_EQ(s.unit, c.unit);
    // Exact comparison works because the rows use values that binary floating point holds exactly,
    // such as 0.5 and 1.5. A row with a step like 0.1 would need a tolerance.
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.mhz, c.mhz);
  }
}

TEST(JcampReader, ExperimentRecords) {
  struct Case {
    const char* name;
    std::string labels;
    std::optional<double> kelvin;
    std::string nucleus, title;
  };
  // A bare number under ##TEMPERATURE= is Celsius, so 25 becomes 25 + 273.15 = 298.15, and -40 DEG
  // C becomes 233.15. Rows with two labels use values far apart to show which one won: the core
  // label's 10 would give 283.15, not 250 or 310.2. The degree-sign literal is split before its C
  // because C is a hexadecimal digit and would otherwise be read as part of the \xB0 escape.
  const Case cases[] = {
      {"nothing recorded", "", {}, "", "t"},
      {"Celsius by the core standard", "##TEMPERATURE= 25\n", 298.15, "", "t"},
      {"kelvin when it says so", "##TEMPERATURE= 298.5 K\n", 298.5, "", "t"},
      {"degrees Celsius spelled out", "##TEMPERATURE= -40 DEG C\n", 233.15, "", "t"},
      {"the degree sign",
       "##TEMPERATURE= 20 \xC2\xB0"
       "C\n",
       293.15, "", "t"},
      {"the NMR label", "##.TEMPERATURE= 300K\n", 300, "", "t"},
      {"the NMR label before the core one", "##TEMPERATURE= 10\n##.TEMPERATURE= 250 K\n", 250, "", "t"},
      {"Bruker's TE first, in kelvin", "##TEMPERATURE= 10\n##$TE= 310.2\n", 310.2, "", "t"},
      {"nucleus without its caret", "##.OBSERVE NUCLEUS= ^13C\n", {}, "13C", "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Spectrum s = parseJcamp(xyFile(c.labels + kHz, "##XYDATA= (X++(Y..Y))", "400 1 2 3 4\n"), "t.jdx");
    // ASSERT rather than EXPECT: with a mismatch the test stops here, so the dereference below
    // cannot reach an empty optional.
    ASSERT_EQ(s.temperature.has_value(), c.kelvin.has_value());
    if (c.kelvin) {
      EXPECT_NEAR(*s.temperature, *c.kelvin, 1e-9);
    }
    EXPECT_EQ(s.nucleus, c.nucleus);
    EXPECT_EQ(s.title, c.title);
  }
  // A title may run over several lines: the second line loses its surrounding blanks, and the
  // empty line after it adds nothing.
  const Spectrum twoLines = parseJcamp(
      "##TITLE= first\n  second  \n\n" + kHz + "##XYDATA= (X++(Y..Y))\n400 1 2 3 4\n##END=\n", "t.jdx");
  EXPECT_EQ(twoLines.title, "first\nsecond");
}

TEST(JcampReader, DetectsTheFormat) {
  // Blanks, tabs and line ends before the first label are skipped.
  EXPECT_TRUE(looksLikeJcamp(" \t\r\n##TITLE= x"));
  // A single "#" opens a comment in two-column text, so two are needed to count as JCAMP-DX.
  EXPECT_FALSE(looksLikeJcamp("# comment\n1 2\n"));
  // The "##" has to be the first thing in the text; finding it further down is not enough.
  EXPECT_FALSE(looksLikeJcamp("1 2\n##"));
  EXPECT_FALSE(looksLikeJcamp(""));
}

TEST(JcampReader, BadFilesNameTheLine) {
  struct FileCase {
    const char* file;
    // Begins with the line number, because the fixture's full path, which depends on where the
    // tests run, is put in front when comparing.
    const char* reason;
  };
  const FileCase files[] = {
      {"bad/failed-dif-check.jdx",
       ":14: the Y check value 5 differs from the last ordinate 4 of the line before"},
      {"bad/unknown-character.jdx", ":12: unknown character '#' in the data"},
      {"bad/point-count.jdx", ":11: the table holds 5 points, ##NPOINTS= gives 6"},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.file);
    EXPECT_THROW_MSG(readJcampFile(fixture(c.file)), DataFileError, fixture(c.file) + c.reason);
  }

  const std::string table = "##XYDATA= (X++(Y..Y))";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // A fault in a label or data line names that line. A missing label has none, so the table's line
  // is named: three header lines and three labels put it at 7. Count mismatches and overflow name
  // the table line too. In the overflow row 1E+10 * 1E+300 exceeds the largest double, about
  // 1.8E+308, while the first three points still fit. The temperature -300 is impossible in kelvin
  // and in Celsius alike.
  const Case cases[] = {
      {"no spectrum", "##TITLE= t\n##END=\n",
       "t.jdx: holds no spectrum (##XYDATA=, ##XYPOINTS= or ##NTUPLES=)"},
      {"peak table", "##TITLE= t\n##PEAK TABLE= (XY..XY)\n1 2\n##END=\n",
       "t.jdx:2: holds a peak table, not a spectrum"},
      {"label without =", "##TITLE= t\n##XUNITS HZ\n", "t.jdx:2: the label line has no '='"},
      {"missing NPOINTS", xyFile("##XUNITS= HZ\n##FIRSTX= 1\n##LASTX= 2\n", table, "1 2 3\n"),
       "t.jdx:7: the label ##NPOINTS= is missing"},
      {"missing XUNITS", xyFile("##FIRSTX= 1\n##LASTX= 2\n##NPOINTS= 2\n", table, "1 2 3\n"),
       "t.jdx:7: the label ##XUNITS= is missing"},
      {"malformed FIRSTX",
       xyFile("##XUNITS= HZ\n##FIRSTX= one\n##LASTX= 2\n##NPOINTS= 2\n", table, "1 2 3\n"),
       "t.jdx:5: ##FIRSTX= 'one' is not a number"},
      {"NPOINTS no count",
       xyFile("##XUNITS= HZ\n##FIRSTX= 1\n##LASTX= 2\n##NPOINTS= 2.5\n", table, "1 2 3\n"),
       "t.jdx:7: ##NPOINTS= '2.5' is no point count"},
      {"wavenumbers", xyFile("##XUNITS= 1/CM\n##FIRSTX= 1\n##LASTX= 2\n##NPOINTS= 2\n", table, "1 2 3\n"),
       "t.jdx:4: the abscissa is in '1/CM'; only HZ and PPM spectra can be read"},
      {"unknown table", xyFile(kHz, "##XYDATA= (X++(Y..X))", "400 1 2 3 4\n"),
       "t.jdx:8: the data table '(X++(Y..X))' is neither (X++(Y..Y)) nor (XY..XY)"},
      {"pairs under XYDATA", xyFile(kHz, "##XYDATA= (XY..XY)", "400 1\n"),
       "t.jdx:8: ##XYDATA= cannot hold the table '(XY..XY)'"},
      {"pair without ordinate", xyFile("##XUNITS= HZ\n", "##XYPOINTS= (XY..XY)", "1, 2\n3\n"),
       "t.jdx:5: the table's last abscissa has no ordinate"},
      {"XYPOINTS count", xyFile("##XUNITS= HZ\n##NPOINTS= 3\n", "##XYPOINTS= (XY..XY)", "1, 2\n3, 4\n"),
       "t.jdx:6: the table holds 2 points, ##NPOINTS= gives 3"},
      {"XYPOINTS number", xyFile("##XUNITS= HZ\n", "##XYPOINTS= (XY..XY)", "1, 2\n3, A\n"),
       "t.jdx:7: 'A' is not a number"},
      {"frequency not positive", xyFile(kHz + "##.OBSERVE FREQUENCY= 0\n", table, "400 1 2 3 4\n"),
       "t.jdx:8: ##.OBSERVE FREQUENCY= must be positive"},
      {"shift reference outside",
       xyFile(kHz + "##.OBSERVE FREQUENCY= 100\n##.SHIFT REFERENCE= INTERNAL, TMS, 5, 0\n", table,
              "400 1 2 3 4\n"),
       "t.jdx:9: ##.SHIFT REFERENCE= names point 5 of 4"},
      {"shift reference short",
       xyFile(kHz + "##.OBSERVE FREQUENCY= 100\n##.SHIFT REFERENCE= INTERNAL, 1\n", table, "400 1 2 3 4\n"),
       "t.jdx:9: ##.SHIFT REFERENCE= needs four items: kind, compound, point, ppm"},
      {"temperature unit", xyFile("##TEMPERATURE= 77 F\n" + kHz, table, "400 1 2 3 4\n"),
       "t.jdx:4: ##TEMPERATURE= '77 F': the unit is neither K nor degrees Celsius"},
      {"temperature below absolute zero", xyFile("##.TEMPERATURE= -300\n" + kHz, table, "400 1 2 3 4\n"),
       "t.jdx:4: ##.TEMPERATURE= '-300' lies at or below absolute zero"},
      {"values overflow their factor", xyFile(kHz + "##YFACTOR= 1E+300\n", table, "400 1 2 3 1E+10\n"),
       "t.jdx:9: point 4 lies beyond the range of numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MSG(parseJcamp(c.text, "t.jdx"), DataFileError, c.message);
  }
}

// An NTUPLES header for the fault rows below.
std::string ntuples(const std::string& names, const std::string& types, const std::string& dims,
                    const std::string& pages) {
  return "##TITLE= n\n##NTUPLES= NMR SPECTRUM\n##VAR_NAME= " + names +
         "\n##SYMBOL= X, R, I\n##VAR_TYPE= " + types + "\n##VAR_DIM= " + dims +
         "\n##UNITS= HZ, ARBITRARY UNITS, ARBITRARY UNITS\n##FIRST= 2, 0, 0\n##LAST= 1, 0, 0\n" + pages +
         "##END NTUPLES= NMR SPECTRUM\n##END=\n";
}

TEST(JcampReader, NtuplesFaults) {
  const std::string names = "FREQUENCY, SPECTRUM/REAL, SPECTRUM/IMAG";
  const std::string types = "INDEPENDENT, DEPENDENT, DEPENDENT";
  const std::string realPage = "##PAGE= N=1\n##DATA TABLE= (X++(R..R)), XYDATA\n2 5 6\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Two INDEPENDENT variables make two dimensions, whatever the pages hold. A file without a page
  // of R has no page line to blame, so the ##NTUPLES= line is named. With "2" as the whole
  // ##VAR_DIM= list, the abscissa has its size but column 2, the real part, has none.
  const Case cases[] = {
      {"time domain", ntuples("TIME, FID/REAL, FID/IMAG", types, "2, 2, 2", realPage),
       "t.dx:3: holds a time-domain FID, not a spectrum"},
      {"no real variable", ntuples("FREQUENCY, SPECTRUM, OTHER", types, "2, 2, 2", realPage),
       "t.dx:3: the NTUPLES table has no SPECTRUM/REAL variable"},
      {"two dimensions", ntuples(names, "INDEPENDENT, INDEPENDENT, DEPENDENT", "2, 2, 2", realPage),
       "t.dx:5: holds a spectrum of 2 dimensions; only 1D spectra can be read"},
      {"VAR_DIM disagrees", ntuples(names, types, "3, 3, 3", realPage),
       "t.dx:11: the table holds 2 points, ##VAR_DIM= gives 3"},
      {"no real page",
       ntuples(names, types, "2, 2, 2", "##PAGE= N=1\n##DATA TABLE= (X++(I..I)), XYDATA\n2 5 6\n"),
       "t.dx:2: the NTUPLES table has no page of SPECTRUM/REAL"},
      {"two real pages", ntuples(names, types, "2, 2, 2", realPage + realPage),
       "t.dx:14: holds more than one page of SPECTRUM/REAL: a 2D spectrum, not a 1D one"},
      {"no VAR_DIM item", ntuples(names, types, "2", realPage),
       "t.dx:6: ##VAR_DIM= has no item for column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MSG(parseJcamp(c.text, "t.dx"), DataFileError, c.message);
  }
}

}  // namespace
