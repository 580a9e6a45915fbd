// Reading columns of numbers: measured spectra in the layouts spectrometer software
// exports, our own XY files, and the errors that name file and line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "files/column_text_reader.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Every text spells the same two rows, so one pair of expectations serves all cases. A comma here
// separates columns and is no decimal sign, and the last line may lack its line end.
TEST(ColumnTextReader, ReadsEveryExportLayout) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"blanks", "100 1.5\n200 2.5\n"},
      {"tabs and CR LF", "100\t1.5\r\n200\t2.5\r\n"},
      {"commas with blanks", "100, 1.5\n200 ,2.5"},
      {"comments and blank lines", "# frequency intensity\n\n; exported\n  100 1.5\n   \n200 2.5\n"},
      {"exponents and signs", "1e2 +1.5\n2.0E+2 25e-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TwoColumnData data = parseTwoColumnText(c.text, "m.txt");
    EXPECT_EQ(data.x, (std::vector<double>{100, 200}));
    EXPECT_EQ(data.y, (std::vector<double>{1.5, 2.5}));
  }
}

TEST(ColumnTextReader, ReadsTheRunsXyOutput) {
  const char* root = std::getenv("VORLAMM_FIXTURES");
  // Stops here when the variable is unset, since a std::string must not be built from a null
  // pointer.
  ASSERT_NE(root, nullptr) << "run the test through ctest";
  const TwoColumnData data = readTwoColumnFile(std::string(root) + "/examples/three_sites.xy.dat");
  // Must be an ASSERT: the indexing below relies on the 1000 rows.
  ASSERT_EQ(data.x.size(), 1000u);
  EXPECT_EQ(data.x.front(), -4000);
  EXPECT_EQ(data.x.back(), 4000);
  // 1000 points from -4000 to 4000 lie 8000 / 999 = 8.008008 apart, and -4000 + 616 * 8.008008 =
  // 932.9329.
  EXPECT_EQ(data.x[616], 932.9329329);  // line 617: "    932.9329329  20.597"
  EXPECT_EQ(data.y[616], 20.597);
}

TEST(ColumnTextReader, ErrorsNameTheFileAndTheLine) {
  struct Case {
    const char* text;
    // The inclusive range of numbers allowed per line; the message names one number when both
    // bounds are equal, otherwise "2 to 3".
    std::size_t minColumns, maxColumns;
    const char* message;
  };
  // Comment lines count towards the line number, hence m.txt:3 in the third case. There the comma
  // splits "1,5e" into 1 and 5e, and the bad number is reported rather than the third column.
  // Errors about the whole text carry no line number.
  const Case cases[] = {
      {"100 1\n200\n", 2, 2, "m.txt:2: expected 2 numbers on the line, found 1"},
      {"100 1 3 4\n", 2, 3, "m.txt:1: expected 2 to 3 numbers on the line, found 4"},
      {"100 1\n# note\n200 1,5e\n", 2, 2, "m.txt:3: '5e' is not a number"},
      {"100 1.5.2\n", 2, 2, "m.txt:1: '1.5.2' is not a number"},
      {"100 nan\n", 2, 2, "m.txt:1: 'nan' is not a number"},
      {"100 1e400\n", 2, 2, "m.txt:1: '1e400' is beyond the range of numbers"},
      {"# only a comment\n\n", 2, 2, "m.txt: holds no data lines"},
      {"", 2, 2, "m.txt: holds no data lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW_MSG(parseNumberRows(c.text, "m.txt", c.minColumns, c.maxColumns), DataFileError, c.message);
  }
}

// A missing path reports the system's reason, while a folder, which does exist, gets a message of
// its own.
TEST(ColumnTextReader, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  EXPECT_THROW_MSG(readTwoColumnFile(dir.file("missing.txt")), DataFileError,
                   dir.file("missing.txt") + ": cannot be read (No such file or directory)");
  EXPECT_THROW_MSG(readTwoColumnFile(dir.str()), DataFileError, dir.str() + ": is not a regular file");
}

}  // namespace
