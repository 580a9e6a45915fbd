// Bruker processed 1D data: two real experiments checked against values read from their
// files by hand (od on 1r, the procs and acqus lines), byte orders and data types written
// by the test from known values, and the faults that name the file and the parameter.

#include "spectra/bruker_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "spectra/bruker_parameters.h"
#include "spectra_fixtures.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

std::string fixture(const std::string& name) { return spectraFixture(name); }

TEST(BrukerReader, CoffeeExperiment) {
  // The folder holds 1r and procs; acqus is two levels up, in the experiment's folder, and the
  // name is the last four components of the path.
  const Spectrum s = readBrukerProcessed(fixture("bruker/coffee/99999/pdata/1"));
  EXPECT_EQ(s.name, "coffee/99999/pdata/1");
  EXPECT_EQ(s.title, "COFFEE_meoh_pilot1 COFFEE_calctemp {C:\\Bruker\\TOPSPIN} COFFEE 2");
  EXPECT_EQ(s.temperature, 300.0);     // acqus: ##$TE= 300
  EXPECT_EQ(s.nucleus, "1H");          // acqus: ##$NUC1= <1H>
  EXPECT_EQ(s.mhz, 400.131348157959);  // procs: ##$SF
  EXPECT_EQ(s.unit, FrequencyUnit::Ppm);
  ASSERT_EQ(s.y.size(), 16384u);  // ##$SI= 16384; 1r has 65536 bytes
  // ##$OFFSET= 6.247949, ##$SW_p= 5000 Hz over SI points.
  EXPECT_EQ(s.x.front(), 6.247949);
  // The step is SW_p / (SF SI), hertz over megahertz giving ppm, and x falls from OFFSET. The last
  // of 16384 points is 16383 steps down, not 16384.
  EXPECT_NEAR(s.x.back(), 6.247949 - 16383 * 5000 / (400.131348157959 * 16384), 1e-12);
  // Stored integers (od -t d4) times 2^NC_proc, ##$NC_proc= -14.
  const double scale = std::ldexp(1.0, -14);
  // Scaling by a power of two only changes the exponent of these doubles, so the values can be
  // compared exactly.
  EXPECT_EQ(s.y[0], 0);
  EXPECT_EQ(s.y[1638], 4344588 * scale);
  EXPECT_EQ(s.y[1639], 4343786 * scale);
  EXPECT_EQ(s.y[8192], 31096271 * scale);
  // ##$YMAX_p= 429364090 (at point 6140) and ##$YMIN_p= 0.
  EXPECT_EQ(*std::max_element(s.y.begin(), s.y.end()), 429364090 * scale);
  // Point 6140 counts from 1, the index from 0.
  EXPECT_EQ(std::max_element(s.y.begin(), s.y.end()) - s.y.begin(), 6139);
  EXPECT_EQ(*std::min_element(s.y.begin(), s.y.end()), 0);
}

TEST(BrukerReader, AspirinWithoutTitle) {
  const Spectrum s = readBrukerProcessed(fixture("bruker/aspirin-1h/1/pdata/1"));
  EXPECT_EQ(s.name, "aspirin-1h/1/pdata/1");
  EXPECT_EQ(s.title, "");
  EXPECT_EQ(s.temperature, 298.0);
  EXPECT_EQ(s.nucleus, "1H");
  EXPECT_EQ(s.mhz, 300.13);
  ASSERT_EQ(s.y.size(), 32768u);
  const double step = 4789.27203065133 / (300.13 * 32768);  // SW_p / (SF SI)
  EXPECT_EQ(s.x.front(), 15.47866);
  // A tolerance is needed because the same arithmetic done in another order may round differently.
  EXPECT_NEAR(s.x[1], 15.47866 - step, 1e-13);
  EXPECT_NEAR(s.x.back(), 15.47866 - 32767 * step, 1e-12);
  // ##$NC_proc= -2: a quarter of each stored integer.
  const std::vector<double> first{-1896 / 4.0, -660 / 4.0, 157 / 4.0, -597 / 4.0};
  const std::vector<double> last{-2417 / 4.0, -722 / 4.0, 656 / 4.0, -114 / 4.0};
  EXPECT_EQ(std::vector<double>(s.y.begin(), s.y.begin() + 4), first);
  EXPECT_EQ(std::vector<double>(s.y.end() - 4, s.y.end()), last);
  EXPECT_EQ(s.y[16384], 14227584 / 4.0);
  EXPECT_EQ(*std::max_element(s.y.begin(), s.y.end()), 440597001 / 4.0);  // ##$YMAX_p
  EXPECT_EQ(*std::min_element(s.y.begin(), s.y.end()), -43221 / 4.0);     // ##$YMIN_p
  // The methyl peak of aspirin, 2.29 ppm.
  EXPECT_NEAR(s.x[static_cast<std::size_t>(std::max_element(s.y.begin(), s.y.end()) - s.y.begin())], 2.294,
              1e-3);
}

// A procs text with the given parameters, one "##$NAME= value" line each.
std::string procsText(const std::vector<std::string>& lines) {
  std::string text = "##TITLE= Parameter file\n##JCAMPDX= 5.0\n";
  for (const std::string& line : lines) text += "##$" + line + "\n";
  return text + "##END=\n";
}

// The base case the tests vary: four unscaled little-endian 32-bit integers, so the data must be
// 16 bytes. The step is 400 / (100 * 4) = 1 ppm, which puts x at 10, 9, 8, 7.
const std::vector<std::string> kFourPoints{"BYTORDP= 0", "DTYPP= 0", "NC_proc= 0", "OFFSET= 10",
                                           "SF= 100",    "SI= 4",    "SW_p= 400"};

// Works on its own copy of the list, so kFourPoints stays as it is and calls can be nested to
// change two parameters. An empty line removes the parameter, and a name the list lacks changes
// nothing.
std::vector<std::string> with(std::vector<std::string> lines, const std::string& replaced,
                              const std::string& line) {
  for (std::string& l : lines) {
    // The = in the prefix keeps a name from matching a longer one, as SW would match SW_p.
    if (l.starts_with(replaced + "=")) l = line;
  }
  if (line.empty()) std::erase(lines, std::string());
  return lines;
}

// Spells out the bytes by shifting, so the result does not depend on the byte order of the machine
// running the test. -2 is FFFFFFFE in hexadecimal: FE FF FF FF little-endian, FF FF FF FE
// big-endian.
std::string int32Bytes(const std::vector<std::int32_t>& values, bool bigEndian) {
  std::string bytes;
  for (const std::int32_t value : values) {
    // The cast to unsigned keeps the bit pattern and leaves no sign to affect the shifts.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(bits >> (bigEndian ? 24 - 8 * k : 8 * k)));
  }
  return bytes;
}

std::string doubleBytes(const std::vector<double>& values, bool bigEndian) {
  std::string bytes;
  for (const double value : values) {
    std::uint64_t bits;
    // Copies the double's bit pattern into an integer that can be shifted; a cast would convert
    // the value, 0.5 becoming 0.
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<char>(bits >> (bigEndian ? 56 - 8 * k : 8 * k)));
  }
  return bytes;
}

// Builds the input in memory. title and acqus stay unset, so the tests that need them fill them
// in; acqusPath is set anyway, since a fault in acqus is reported under it.
BrukerProcessedFiles files(const std::vector<std::string>& procs, const std::string& data) {
  BrukerProcessedFiles f;
  f.name = "e/1/pdata/1";
  f.procs = procsText(procs);
  f.procsPath = "e/1/pdata/1/procs";
  f.data = data;
  f.dataPath = "e/1/pdata/1/1r";
  f.acqusPath = "e/1/acqus";
  return f;
}

TEST(BrukerReader, ByteOrdersAndDataTypes) {
  struct Case {
    const char* name;
    std::vector<std::string> procs;
    std::string data;
    std::vector<double> y;
  };
  // The lowest 32-bit integer is written as -2147483647 - 1 because 2147483648 does not fit a
  // 32-bit int. With NC_proc= 3 the stored values are multiplied by 2^3, so 5 becomes 40.
  const Case cases[] = {
      {"little-endian integers",
       kFourPoints,
       int32Bytes({1, -2, 300000, -2147483647 - 1}, false),
       {1, -2, 300000, -2147483648.0}},
      {"big-endian integers",
       with(kFourPoints, "BYTORDP", "BYTORDP= 1"),
       int32Bytes({1, -2, 300000, 2147483647}, true),
       {1, -2, 300000, 2147483647}},
      {"NC_proc scales up",
       with(kFourPoints, "NC_proc", "NC_proc= 3"),
       int32Bytes({1, -2, 0, 5}, false),
       {8, -16, 0, 40}},
      {"little-endian doubles",
       with(kFourPoints, "DTYPP", "DTYPP= 2"),
       doubleBytes({0.5, -1e300, 3.25, 0}, false),
       {0.5, -1e300, 3.25, 0}},
      {"big-endian doubles",
       with(with(kFourPoints, "DTYPP", "DTYPP= 2"), "BYTORDP", "BYTORDP= 1"),
       doubleBytes({0.5, -1e-300, 3.25, 7}, true),
       {0.5, -1e-300, 3.25, 7}},
      // Files older than DTYPP hold integers; doubles need no NC_proc.
      {"no DTYPP", with(kFourPoints, "DTYPP", ""), int32Bytes({4, 3, 2, 1}, false), {4, 3, 2, 1}},
      {"doubles without NC_proc",
       with(with(kFourPoints, "DTYPP", "DTYPP= 2"), "NC_proc", ""),
       doubleBytes({1, 2, 3, 4}, false),
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Spectrum s = decodeBrukerProcessed(files(c.procs, c.data));
    EXPECT_EQ(s.y, c.y);
    // 400 Hz over 4 points at 100 MHz: 1 ppm a point down from 10 ppm.
    EXPECT_EQ(s.x, (std::vector<double>{10, 9, 8, 7}));
    EXPECT_EQ(s.mhz, 100.0);
  }
}

TEST(BrukerReader, WhatTheExperimentRecords) {
  // The newline inside the SI entry adds AXNUC as a parameter line of its own.
  BrukerProcessedFiles f =
      files(with(kFourPoints, "SI", "SI= 4\n##$AXNUC= <13C>"), int32Bytes({1, 2, 3, 4}, false));
  // Title lines are trimmed, empty ones dropped and the rest joined by a newline.
  f.title = "\r\n  first line  \r\n\r\nsecond\r\n";
  Spectrum s = decodeBrukerProcessed(f);
  EXPECT_EQ(s.title, "first line\nsecond");
  EXPECT_EQ(s.nucleus, "13C");  // procs' AXNUC when there is no acqus
  EXPECT_FALSE(s.temperature);

  f.acqus = "##TITLE= Parameter file\n##$TE= 0\n##$NUC1= <off>\n##END=\n";
  s = decodeBrukerProcessed(f);
  EXPECT_FALSE(s.temperature);  // 0 K records no temperature
  // acqus is present and settles the nucleus: <off> gives none, and AXNUC in procs is not used
  // instead.
  EXPECT_EQ(s.nucleus, "");
  // TE2 must not be taken for TE, and the text is read although it has no ##END= line.
  f.acqus = "##TITLE= Parameter file\n##$NUC1= <19F>\n##$TE= 233.5\n##$TE2= 1\n";
  s = decodeBrukerProcessed(f);
  EXPECT_EQ(s.temperature, 233.5);
  EXPECT_EQ(s.nucleus, "19F");
}

TEST(BrukerReader, BadFixturesNameFileAndParameter) {
  struct Case {
    const char* folder;
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {"bad/truncated-1r/pdata/1", "1r",
       ": holds 20 bytes, but SI= 8 points of 4 bytes need 32 (the file is truncated)"},
      {"bad/byte-order/pdata/1", "procs",
       ":3: the parameter BYTORDP= 2 is neither 0 (little-endian) nor 1 (big-endian)"},
      {"bad/missing-si/pdata/1", "procs", ": the parameter SI is missing"},
      // A whole 1r of eight integers under a procs whose DTYPP was changed to doubles.
      {"bad/changed-dtypp/pdata/1", "1r",
       ": holds 32 bytes, as SI= 8 points of 32-bit integers do, but procs says 64-bit doubles (DTYPP= 2), "
       "which need 64 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // The expected message starts with the same folder path the reader is called with.
    const std::string folder = fixture(c.folder);
    EXPECT_FILE_ERROR(readBrukerProcessed(folder), folder + "/" + c.file + c.reason);
  }
}

// The length of 1r is checked against SI times the size of the DTYPP type. If it differs but fits
// the other type, the message names the mismatch: 32 bytes for 4 points are doubles under DTYPP=
// 0. Otherwise a short file is called truncated, as with 20 bytes where doubles need 32, and a
// long one is reported with both lengths, as with 17 for 16.
TEST(BrukerReader, FaultsNameFileAndParameter) {
  const std::string four = int32Bytes({1, 2, 3, 4}, false);
  // With NC_proc= 1000 a stored 1 is still finite, but 2^30 becomes 2^1030, beyond the largest
  // double, which is just under 2^1024, so the fault is at point 2, counted from 1. The entry with
  // NUL bytes passes the length 9, since the string would otherwise end at the first NUL. A
  // missing parameter has no line, so those messages carry the path alone.
  struct Case {
    const char* name;
    std::vector<std::string> procs;
    std::string data;
    const char* message;
  };
  // Line 3 holds the first parameter; kFourPoints' order: BYTORDP, DTYPP, NC_proc, OFFSET, SF, SI, SW_p.
  const Case cases[] = {
      {"1r too long", kFourPoints, four + "x",
       "e/1/pdata/1/1r: holds 17 bytes, but SI= 4 points of 4 bytes need 16"},
      {"integers under DTYPP= 2", with(kFourPoints, "DTYPP", "DTYPP= 2"), four,
       "e/1/pdata/1/1r: holds 16 bytes, as SI= 4 points of 32-bit integers do, but procs says 64-bit doubles "
       "(DTYPP= 2), which need 32 bytes"},
      {"doubles under DTYPP= 0", kFourPoints, doubleBytes({1, 2, 3, 4}, false),
       "e/1/pdata/1/1r: holds 32 bytes, as SI= 4 points of 64-bit doubles do, but procs says 32-bit integers "
       "(DTYPP= 0), which need 16 bytes"},
      {"doubles without DTYPP", with(kFourPoints, "DTYPP", ""), doubleBytes({1, 2, 3, 4}, false),
       "e/1/pdata/1/1r: holds 32 bytes, as SI= 4 points of 64-bit doubles do, but procs says 32-bit integers "
       "(no DTYPP), which need 16 bytes"},
      {"doubles cut short", with(kFourPoints, "DTYPP", "DTYPP= 2"),
       doubleBytes({1, 2, 3, 4}, false).substr(0, 20),
       "e/1/pdata/1/1r: holds 20 bytes, but SI= 4 points of 8 bytes need 32 (the file is truncated)"},
      {"a procs that is not text",
       {std::string("SI= 4\0\0\0\0", 9)},
       four,
       "e/1/pdata/1/procs: is binary data, not text (it holds NUL bytes)"},
      {"unknown data type", with(kFourPoints, "DTYPP", "DTYPP= 1"), four,
       "e/1/pdata/1/procs:4: the parameter DTYPP= 1 is neither 0 (32-bit integers) nor 2 (64-bit doubles)"},
      {"missing byte order", with(kFourPoints, "BYTORDP", ""), four,
       "e/1/pdata/1/procs: the parameter BYTORDP is missing"},
      {"missing NC_proc", with(kFourPoints, "NC_proc", ""), four,
       "e/1/pdata/1/procs: the parameter NC_proc is missing"},
      {"missing OFFSET", with(kFourPoints, "OFFSET", ""), four,
       "e/1/pdata/1/procs: the parameter OFFSET is missing"},
      {"SI no integer", with(kFourPoints, "SI", "SI= 4.0"), four,
       "e/1/pdata/1/procs:8: the parameter SI= '4.0' is not an integer"},
      {"SI zero", with(kFourPoints, "SI", "SI= 0"), "",
       "e/1/pdata/1/procs:8: the parameter SI= 0 is no point count"},
      {"SI an array", with(kFourPoints, "SI", "SI= (0..3)"), four,
       "e/1/pdata/1/procs:8: the parameter SI= '(0..3)' is not an integer"},
      {"SF malformed", with(kFourPoints, "SF", "SF= 1OO"), four,
       "e/1/pdata/1/procs:7: the parameter SF= '1OO' is not a number"},
      {"SF with an escape sequence and a Latin-1 byte", with(kFourPoints, "SF", "SF= 4\x1B[2J\xB5"), four,
       "e/1/pdata/1/procs:7: the parameter SF= '4\\x1B[2J\\xB5' is not a number"},
      {"SF empty", with(kFourPoints, "SF", "SF="), four,
       "e/1/pdata/1/procs:7: the parameter SF= '' is not a number"},
      {"SW_p negative", with(kFourPoints, "SW_p", "SW_p= -400"), four,
       "e/1/pdata/1/procs:9: the parameter SW_p= -400 is not positive"},
      {"NC_proc out of range", with(kFourPoints, "NC_proc", "NC_proc= 5000"), four,
       "e/1/pdata/1/procs:5: the parameter NC_proc= 5000 is out of range"},
      {"NC_proc overflows a value", with(kFourPoints, "NC_proc", "NC_proc= 1000"),
       int32Bytes({1, 1 << 30, 1, 1}, false), "e/1/pdata/1/1r: point 2 is no finite number"},
      {"a double that is no number", with(kFourPoints, "DTYPP", "DTYPP= 2"),
       doubleBytes({1, 2, std::nan(""), 4}, false), "e/1/pdata/1/1r: point 3 is no finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MSG(decodeBrukerProcessed(files(c.procs, c.data)), DataFileError, c.message);
  }

  // acqus is checked too: TE is on its second line, and the fault is reported under acqusPath.
  BrukerProcessedFiles f = files(kFourPoints, four);
  f.acqus = "##TITLE= Parameter file\n##$TE= warm\n";
  EXPECT_THROW_MSG(decodeBrukerProcessed(f), DataFileError,
                   "e/1/acqus:2: the parameter TE= 'warm' is not a number");
}

TEST(BrukerParameters, NamesAreExact) {
  // Parameters are looked up by the whole name, case included, so SW, SW_h and SW_p stay apart.
  const BrukerParameters p(
      "##TITLE= x\n##$SW= 1\n##$SW_h= 2\n##$SW_p= 3 $$ Hz\n##$SW_p= 4\n##NPOINTS= 5\n##$S= <a b>\n", "procs");
  EXPECT_EQ(p.real("SW"), 1);
  EXPECT_EQ(p.real("SW_h"), 2);
  EXPECT_EQ(p.real("SW_p"), 3);    // the first setting counts; the comment goes
  EXPECT_FALSE(p.has("NPOINTS"));  // not a "$" parameter
  EXPECT_FALSE(p.has("sw_p"));
  EXPECT_EQ(p.text("S"), "a b");
  EXPECT_EQ(p.lineOf("SW_h"), 3);
  // An absent parameter gives nothing here instead of raising a fault.
  EXPECT_EQ(p.optionalReal("X"), std::nullopt);
  EXPECT_EQ(p.integer("SW"), 1);
}

}  // namespace
