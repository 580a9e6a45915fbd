// The debug listing, byte for byte.

#include "files/debug_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "files/disk_run_files.h"
#include "temp_dir.h"

using namespace vorlamm;

namespace {

// Entries are right-aligned to seven characters and joined by a space; a longer one such as
// -1234.568 widens its row. In the first case the diagonal is -(5 + 1/0.5) = -7 and -(5 + 1/0.25)
// = -9. A small negative entry keeps its sign as -0.000, but negative zero prints without one.
TEST(DebugListing, Layout) {
  struct Case {
    const char* name;
    std::int32_t n;
    std::vector<double> R;  // row by row
    const char* text;
  };
  const Case cases[] = {
      {"two sites: rate 5 Hz, T2 0.5 s and 0.25 s",
       2,
       {-7, 5, 5, -9},
       "Sum of Exchange and -1/T2 matrix\r\n"
       " -7.000   5.000\r\n"
       "  5.000  -9.000\r\n"},
      {"one site, T2 0.5 s", 1, {-2}, "Sum of Exchange and -1/T2 matrix\r\n -2.000\r\n"},
      {"no sites", 0, {}, "Sum of Exchange and -1/T2 matrix\r\n"},
      {"wide, tiny and negative entries that round to zero",
       2,
       {-1234.5678, -0.0004, 1e-40, -0.0},
       "Sum of Exchange and -1/T2 matrix\r\n"
       "-1234.568  -0.000\r\n"
       " 1.0E-0040   0.000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskRunFiles files;
    files.createDebugListing(dir.file("debug.txt"));
    files.writeDebugListing(ExchangeMatrix{c.n, c.R});
    // The listing is read while files still exists, so its bytes must be on disk once
    // writeDebugListing returns.
    EXPECT_EQ(dir.read("debug.txt"), c.text);
  }
}

}  // namespace
