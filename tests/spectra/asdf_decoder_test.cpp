// The number forms of JCAMP-DX data lines, each decoded by hand in the table, and the
// faults that stop a table with the line they are on.

#include "spectra/asdf_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Decodes lines given as one text, numbering them from 1.
std::vector<double> decode(const std::vector<std::string>& texts, std::size_t maxPoints = 1000) {
  std::vector<TextLine> lines;
  // Messages carry this number, so a fault in the second text reads t.jdx:2.
  for (std::size_t i = 0; i < texts.size(); ++i) lines.push_back({texts[i], static_cast<int>(i) + 1});
  return decodeXyDataLines(lines, "t.jdx", maxPoints);
}

TEST(AsdfDecoder, EveryNumberForm) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"AFFN with blanks and commas", {"100 1.5, -2 3E+02", "97 4.25e-1"}, {1.5, -2, 300, 0.425}},
      {"PAC: signs separate", {"100+12-5+3", "97-0.5"}, {12, -5, 3, -0.5}},
      {"SQZ letters for the first digit", {"100@A1b23I9i"}, {0, 11, -223, 99, -9}},
      {"SQZ right after the abscissa", {"32767a18793"}, {-118793}},
      {"DIF from the value before", {"100A0J%j5"}, {10, 11, 11, -4}},
      // The check value that opens the second line repeats -4 and is not a point.
      {"DIF Y check dropped", {"100A0J%j5", "97dK"}, {10, 11, 11, -4, -2}},
      {"no check after an absolute ending", {"100A0JA", "97A"}, {10, 11, 1, 1}},
      {"DUP repeats a value", {"100AT@V"}, {1, 1, 0, 0, 0, 0}},
      {"DUP repeats a difference", {"100@JU"}, {0, 1, 2, 3}},
      {"DUP count of two digits", {"100@%S1"}, std::vector<double>(12, 0.0)},
      {"DUP of nine", {"100@Js"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"check after a DUP of a difference", {"100@JT", "98B"}, {0, 1, 2}},
      {"final check line holds no point", {"100@JJ", "98B"}, {0, 1, 2}},
      {"blank and comment-only lines skipped", {"", "   ", "100@J"}, {0, 1}},
      {"SQZ with a decimal part", {"100A.5j"}, {1.5, 0.5}},
      {"E before a digit is a SQZ digit", {"100 1E5"}, {1, 55}},
      {"tabs separate", {"100\t1\t2"}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole vectors also checks the count, so a Y check value kept as a point fails the
    // test.
    EXPECT_EQ(decode(c.lines), c.values);
  }
}

TEST(AsdfDecoder, FaultsNameTheLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::size_t maxPoints;
    const char* message;
  };
  // In 99A#J the A repeats the last ordinate 1 and passes the check, so # is the fault found. In
  // 98C% the C is 3 while the line before ended at 2. In 98BJJ the B only checks, the first J
  // makes the fourth point, and the second J goes over the limit of 4.
  const Case cases[] = {
      {"unknown character", {"100@J", "99A#J"}, 100, "t.jdx:2: unknown character '#' in the data"},
      {"unprintable byte", {"100@\x01"}, 100, "t.jdx:1: unknown character byte 0x01 in the data"},
      {"a missing value", {"100 1 ? 3"}, 100, "t.jdx:1: unknown character '?' in the data"},
      {"failed check",
       {"100@JJ", "98C%"},
       100,
       "t.jdx:2: the Y check value 3 differs from the last ordinate 2 of the line before"},
      {"line opens with a difference",
       {"100@J", "99J"},
       100,
       "t.jdx:2: the line's first ordinate is a difference (DIF), not a value"},
      {"DUP without a value", {"100T"}, 100, "t.jdx:1: a repeat count (DUP) has no value before it"},
      {"no abscissa", {"@J"}, 100, "t.jdx:1: the line does not start with an abscissa"},
      {"malformed number", {"100 1.2.3"}, 100, "t.jdx:1: '1.2.3' is not a number"},
      {"lone sign", {"100 +"}, 100, "t.jdx:1: '+' is not a number"},
      {"beyond the range", {"100 1E+999"}, 100, "t.jdx:1: '1E+999' is beyond the range of numbers"},
      {"more points than the header",
       {"100@JJ", "98BJJ"},
       4,
       "t.jdx:2: the table holds more than the 4 points its header gives"},
      // A huge repeat count stops before it allocates.
      {"huge DUP",
       {"100@s99999999999999"},
       10,
       "t.jdx:1: the table holds more than the 10 points its header gives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MSG(decode(c.lines, c.maxPoints), DataFileError, c.message);
  }
}

}  // namespace
