// Reading tables of numbers in the layouts spreadsheets and spectrometer software export,
// and the errors that name file and line.

#include "files/column_text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "files/regular_file.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// The five texts spell the same two rows, so one pair of expectations serves them all. The third
// has no final line break, and the fourth has comments and blank lines that must not become rows.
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
    const std::vector<NumberRow> rows = parseNumberRows(c.text, "m.txt", 2, 2);
    // Leaves the test on a wrong count, because the next lines index rows[0] and rows[1].
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].values, (std::vector<double>{100, 1.5}));
    EXPECT_EQ(rows[1].values, (std::vector<double>{200, 2.5}));
  }
}

TEST(ColumnTextReader, ErrorsNameTheFileAndTheLine) {
  struct Case {
    const char* text;
    std::size_t minColumns, maxColumns;
    const char* message;
  };
  // "200 1,5e" splits at the comma into 200, 1 and 5e, three fields where two are allowed, yet the
  // unreadable field is reported and not the count. Its line is 3 because the comment line before
  // it is counted too.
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

TEST(ColumnTextReader, LinesFieldsAndBlanks) {
  const std::vector<TextLine> lines = splitLines("a b\r\n\n ; note\r\nlast");
  ASSERT_EQ(lines.size(), 4u);
  const char* const texts[] = {"a b", "", " ; note", "last"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, texts[i]);
    EXPECT_EQ(lines[i].number, static_cast<int>(i) + 1);
  }
  // A final line break ends the last line without opening another: "one\n" is one line, and an
  // empty text has none.
  EXPECT_EQ(splitLines("").size(), 0u);
  EXPECT_EQ(splitLines("one\n").size(), 1u);

  // A run of blanks and commas acts as one separator, so ",," yields no empty field and the 3
  // moves up to third place.
  EXPECT_EQ(splitFields(" 1,\t2 ,, 3 "), (std::vector<std::string_view>{"1", "2", "3"}));
  EXPECT_EQ(splitFields(" \t, "), std::vector<std::string_view>{});
  EXPECT_EQ(trimBlanks(" \t 1e3 \t"), "1e3");
  EXPECT_EQ(trimBlanks(" , "), ",");
  // A comment mark counts only as the first character after leading blanks, so " x#" is data.
  for (const char* line : {"", "  \t", "#x", "  ; y"}) EXPECT_TRUE(isCommentOrBlank(line)) << line;
  for (const char* line : {"1 2", " x#"}) EXPECT_FALSE(isCommentOrBlank(line)) << line;
}

TEST(ColumnTextReader, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  // The CR LF comes back as written; dropping line ends is left to splitLines.
  EXPECT_EQ(readDataFile(dir.write("t.txt", "300 1\r\n")), "300 1\r\n");
  EXPECT_THROW_MSG(readDataFile(dir.file("missing.txt")), DataFileError,
                   dir.file("missing.txt") + ": cannot be opened: No such file or directory");
  EXPECT_THROW_MSG(readDataFile(dir.str()), DataFileError, dir.str() + ": is not a regular file");
}

}  // namespace
