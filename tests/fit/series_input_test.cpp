// The words and list files that name the spectra of a series, and the --free list.

#include "fit/series_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fit/series_input.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Pins down how a spectrum's path and optional temperature are read, either from a single word
// such as a.txt@300 or from the lines of a list file. Tables of cases run through
// parseSpectrumWord and parseSeriesList, which both yield SeriesEntry values whose path and
// temperature are compared for equality. Unusable input must throw with a given message:
// SeriesUsageError for a word, DataFileError for a list.
TEST(SeriesInput, SpectrumWordsSplitAtTheLastAtWhenATemperatureFollows) {
  struct Case {
    const char* word;
    const char* path;
    std::optional<double> T;
  };
  const Case cases[] = {
      {"a.txt", "a.txt", std::nullopt},
      {"a.txt@300", "a.txt", 300},
      {"dir/a.txt@251.5", "dir/a.txt", 251.5},
      {"a@b.txt@2.5e2", "a@b.txt", 250},
      {"user@host/a.txt", "user@host/a.txt", std::nullopt},  // not a number after '@': part of the name
      {"a.txt@300K", "a.txt@300K", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const SeriesEntry e = parseSpectrumWord(c.word);
    EXPECT_EQ(e.path, c.path);
    EXPECT_EQ(e.temperature, c.T);
  }
}

TEST(SeriesInput, SpectrumWordsWithoutAUsableTemperatureAreUsageErrors) {
  struct Case {
    const char* word;
    const char* message;
  };
  // A number after '@' that cannot be a temperature is refused, whereas 300K in the test above is
  // no number and stays in the name. 1e999 overflows a double and gets the same message as 0 and
  // -20.
  const Case cases[] = {
      {"a.txt@", "'a.txt@': no temperature after '@'"},
      {"a.txt@0", "'a.txt@0': the temperature must be a positive number of kelvin"},
      {"a.txt@-20", "'a.txt@-20': the temperature must be a positive number of kelvin"},
      {"a.txt@1e999", "'a.txt@1e999': the temperature must be a positive number of kelvin"},
      {"@300", "'@300': no spectrum before '@'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_THROW_MSG(parseSpectrumWord(c.word), SeriesUsageError, c.message);
  }
}

TEST(SeriesInput, ListLinesNamePathsRelativeToTheListWithOptionalTemperatures) {
  const std::string text =
      "# made by hand\r\n"
      "\r\n"
      "T250.txt 250\r\n"
      "  ; a comment after blanks\r\n"
      "sub/T260.txt,\t260.5\r\n"
      "/abs/T270.txt\r\n"
      "name with blanks.txt 280\n"
      "scan@2.txt";
  const std::vector<SeriesEntry> entries = parseSeriesList(text, "data/series.list");
  const std::vector<std::pair<std::string, std::optional<double>>> expected = {
      {"data/T250.txt", 250},
      {"data/sub/T260.txt", 260.5},
      {"/abs/T270.txt", std::nullopt},
      {"data/name with blanks.txt", 280},
      {"data/scan@2.txt", std::nullopt}};
  // Ends the test on a wrong count, because the loop indexes expected by the size of entries.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(entries[i].path, expected[i].first);
    EXPECT_EQ(entries[i].temperature, expected[i].second);
  }
  // A list in the current folder leaves the paths as they are.
  EXPECT_EQ(parseSeriesList("a.txt 300\n", "series.list").front().path, "a.txt");
}

TEST(SeriesInput, ListErrorsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines count from 1, so the bad second line gives s.list:2. A list without entries has no line
  // to blame, and its message names only the file.
  const Case cases[] = {
      {"a.txt 300\nb.txt -5\n", "s.list:2: the temperature must be positive"},
      {"a.txt 0\n", "s.list:1: the temperature must be positive"},
      {"a.txt 1e999\n", "s.list:1: '1e999' is beyond the range of numbers"},
      {"# only a comment\n\n", "s.list: lists no spectra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW_MSG(parseSeriesList(c.text, "s.list"), DataFileError, c.message);
  }
}

}  // namespace
