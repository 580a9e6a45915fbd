// The rates of a series: the list syntax, the 4-digit texts of a geometric series, and
// the file name of each rate.

#include "vorlamm_calc/rate_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Rounding to four significant digits comes first, then trailing zeros and a bare decimal point
// go: 9.9996 rounds to 10.00 and is written "10", while 123456789 becomes "123500000", its lost
// digits filled with zeros.
TEST(RateList, GeometricRatesHaveFourSignificantDigitsWithoutExponent) {
  struct Case {
    double rate;
    const char* text;
  };
  const Case cases[] = {
      {10, "10"},
      {2.15443469003188, "2.154"},
      {4.64158883361278, "4.642"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.00123456, "0.001235"},
      {99999.99, "100000"},
      {9.9996, "10"},
      {123456789, "123500000"},
      {31622.7766, "31620"},
      {316.227766, "316.2"},
      {1e-7, "0.0000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatSeriesRate(c.rate), c.text);
  }
}

TEST(RateList, ListsAndRanges) {
  struct Case {
    const char* list;
    // Texts, not numbers: a listed rate keeps its typed form, so "1e3" stays "1e3", while the ends
    // of a range are formatted anew and "1e1" becomes "10".
    std::vector<std::string> rates;
  };
  // A range steps by a constant factor, (TO/FROM)^(1/(COUNT-1)): 1:10:4 multiplies by 10^(1/3),
  // about 2.1544, giving 1, 2.154, 4.642 and 10. It may run downwards, and a COUNT of 1 needs
  // equal ends.
  const Case cases[] = {
      {"10:100000:5", {"10", "100", "1000", "10000", "100000"}},
      {"10:1000:3", {"10", "100", "1000"}},
      {"1:10:4", {"1", "2.154", "4.642", "10"}},
      {"1000:10:3", {"1000", "100", "10"}},
      {"2.5:2.5:1", {"2.5"}},
      {"1e1:1e2:2", {"10", "100"}},
      {"10,100,1e3", {"10", "100", "1e3"}},
      {" 10 ,\t564.67", {"10", "564.67"}},
      {"abc", {"abc"}},  // converted, and refused, as the rate field is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(parseRateList(c.list), c.rates);
  }
}

TEST(RateList, ListsThatCannotBeRead) {
  struct Case {
    const char* list;
    const char* message;
  };
  // Duplicates in a range show up after rounding: 1:1.0001:3 gives 1, about 1.00005 and 1.0001,
  // which all become "1" at four digits. Equal texts would also lead to the same file name.
  const Case cases[] = {
      {"", "--rates has an empty rate in ''"},
      {"10,,20", "--rates has an empty rate in '10,,20'"},
      {"10,", "--rates has an empty rate in '10,'"},
      {"1:10", "--rates takes FROM:TO:COUNT or rates separated by commas, not '1:10'"},
      {"1:10:3:4", "--rates takes FROM:TO:COUNT or rates separated by commas, not '1:10:3:4'"},
      {"0:10:3", "--rates: FROM must be a positive number, not '0'"},
      {"1:x:3", "--rates: TO must be a positive number, not 'x'"},
      {"1:10:0", "--rates: COUNT must be a whole number from 1 to 10000, not '0'"},
      {"1:10:2.5", "--rates: COUNT must be a whole number from 1 to 10000, not '2.5'"},
      {"1:10:1", "--rates: one rate cannot run from FROM to a different TO"},
      {"10,20,10", "--rates gives the rate 10 twice"},
      {"1:1.0001:3", "--rates gives the rate 1 twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_THROW_MSG(parseRateList(c.list), RateListError, c.message);
  }
}

TEST(RateList, FileNameOfEachRate) {
  struct Case {
    const char* outFile;
    const char* name;
  };
  // The rate goes before the last extension of the file name alone, so the dot in the folder
  // "spectra.v2" does not count and "run.tar.gz" is split before ".gz".
  const Case cases[] = {
      {"Out.dat", "Out-100.dat"},
      {"Result", "Result-100"},
      {"Out.spc", "Out-100.spc"},
      {"spectra.v2/Out", "spectra.v2/Out-100"},
      {"sub/run.tar.gz", "sub/run.tar-100.gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outFile);
    // Both sides go through the same separator conversion, so the rows can be written with '/' on
    // every platform.
    EXPECT_EQ(seriesFileName(platform::nativeSeparators(c.outFile), "100"),
              platform::nativeSeparators(c.name));
  }
}

}  // namespace
