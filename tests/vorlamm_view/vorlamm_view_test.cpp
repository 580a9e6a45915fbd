// vorlamm-view run as a program: its headless export writes the files it is asked for and
// nothing on standard error but its own messages, on a machine without XDG_RUNTIME_DIR
// (a server, CI, a container) too.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

// Runs the viewer once per row of a table and compares exit status, standard error and standard
// output, then the first bytes of the exported file. Input comes from fixtures and a small
// spectrum written to a temporary folder, which also receives the exports. The last row expects a
// refusal, so its missing output is checked after the loop.
TEST(VorlammView, HeadlessExportWritesOnlyItsOwnMessages) {
  unsetenv("XDG_RUNTIME_DIR");
  TempDir dir;
  const std::string jcamp = fixturePath("spectra/jcamp/aspirin-1h.dx");
  const std::string fid = fixturePath("spectra/bruker/coffee/99999/fid");
  const std::string experiment = fixturePath("spectra/bruker/coffee/99999");
  // Frequency in Hz and intensity per line. With --mhz 400 the ppm column is Hz divided by MHz:
  // 100 / 400 = 0.25 and 200 / 400 = 0.5; without it the column stays empty, as in "100,,1".
  const std::string hz = dir.write("hz.txt", "100 1\n200 2\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    // Compared whole, so an empty string demands silence.
    std::string err;
    std::string written;  // the file written and its first bytes; empty: none checked
    std::string start;
  };
  // Each row exports to a file name of its own, so no row can pass on what another one wrote.
  const Case cases[] = {
      {"CSV", {"--export", dir.file("a.csv"), jcamp}, 0, "", dir.file("a.csv"), "hz,ppm,intensity\r\n"},
      {"JCAMP-DX", {"--export", dir.file("a.jdx"), jcamp}, 0, "", dir.file("a.jdx"), "##TITLE="},
      {"PNG picture", {"--export", dir.file("a.png"), jcamp}, 0, "", dir.file("a.png"), "\x89PNG"},
      {"CSV in Hz without a frequency",
       {"--export", dir.file("hz.csv"), hz},
       0,
       "vorlamm-view: " + dir.file("hz.csv") +
           ": the ppm column is empty: the spectrum hz.txt is in Hz and its spectrometer frequency is "
           "unknown "
           "(--mhz gives one)\n",
       dir.file("hz.csv"),
       "hz,ppm,intensity\r\n100,,1\r\n200,,2\r\n"},
      {"CSV in Hz with --mhz",
       {"--mhz", "400", "--export", dir.file("hz400.csv"), hz},
       0,
       "",
       dir.file("hz400.csv"),
       "hz,ppm,intensity\r\n100,0.25,1\r\n200,0.5,2\r\n"},
      {"a Bruker fid",
       {"--export", dir.file("fid.csv"), fid},
       1,
       "vorlamm-view: " + fid +
           ": is binary data, not text (it holds NUL bytes); it lies in the Bruker experiment " + experiment +
           ": open that folder, or its spectrum " + experiment + "/pdata/1/1r\n",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramOutcome view = runProgram(VORLAMM_VIEW, c.arguments);
    EXPECT_EQ(view.status, c.status);
    EXPECT_EQ(view.err, c.err);
    EXPECT_EQ(view.out, "");
    if (!c.written.empty()) {
      // substr stops at the end of a shorter file, so a truncated export fails the comparison
      // instead of throwing.
      EXPECT_EQ(readBytes(c.written).substr(0, c.start.size()), c.start);
    }
  }
  EXPECT_FALSE(dir.exists("fid.csv"));
}

}  // namespace
