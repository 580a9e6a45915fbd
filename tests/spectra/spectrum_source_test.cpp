// The entry point: what each kind of path opens as, the data file a viewer follows, and
// the folders that hold no spectrum.

#include "spectra/spectrum_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/errors.h"
#include "spectra_fixtures.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Checks how a path given by the user becomes a spectrum. locateSpectrum sorts it into a Bruker
// folder or a plain file and names the data file behind it, isSpectrumPath answers the same
// question as a bool, and openSpectrum reads the data. The tests run the same paths through these
// functions, so that they agree on what can be opened and on the error when nothing can. Inputs
// are fixtures or files written to a temporary folder.
std::string fixture(const std::string& name) { return spectraFixture(name); }

// Compares paths by what they name, whatever separators joined them.
std::string same(const std::string& path) {
  // The bytes are taken as UTF-8 through u8string, since a plain narrow string would be read in
  // the system's code page on Windows. Normalizing works on the text alone, without touching the
  // disk: "a//b" and "a/./b" both become "a/b". A separator at the end survives it, so a folder
  // returned with one would not match.
  return std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_normal().generic_string();
}

TEST(SpectrumSource, BrukerFolders) {
  const std::string processed = fixture("bruker/coffee/99999/pdata/1");
  struct Case {
    const char* name;
    std::string path;
  };
  // Four ways to name one data set; each must lead to the same processed folder and the same 1r
  // file.
  const Case cases[] = {
      {"experiment folder", fixture("bruker/coffee/99999")},
      {"experiment folder with a separator at the end", fixture("bruker/coffee/99999/")},
      {"processed-data folder", processed},
      {"the 1r file", processed + "/1r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpectrumSource source = locateSpectrum(c.path);
    EXPECT_EQ(source.kind, SpectrumSourceKind::BrukerProcessed);
    EXPECT_EQ(same(source.processedFolder), same(processed));
    EXPECT_EQ(same(source.dataFile), same(processed + "/1r"));
    EXPECT_TRUE(isSpectrumPath(c.path));
    const Spectrum s = openSpectrum(c.path, true);  // --ppm does not matter here
    // The name is built from the last four folders, so it does not depend on which of the four
    // paths was opened.
    EXPECT_EQ(s.name, "coffee/99999/pdata/1");
    EXPECT_EQ(s.unit, FrequencyUnit::Ppm);
    EXPECT_EQ(s.y.size(), 16384u);
    EXPECT_EQ(s.temperature, 300.0);
  }
}

TEST(SpectrumSource, FilesByContent) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    bool ppm;
    FrequencyUnit unit;
    std::size_t points;
  };
  // The flag matters just for two-column text: the TopSpin row sets it and still gets Hz from the
  // file's own labels, while columns.jdx takes ppm from it because its comment line states no
  // unit. The names mislead on purpose, a .txt holding JCAMP-DX and a .jdx holding columns, so the
  // content has to decide.
  const Case cases[] = {
      {"TopSpin JCAMP-DX", fixture("jcamp/aspirin-1h.dx"), true, FrequencyUnit::Hz, 32768},
      {"JCAMP-DX under another name, after blank lines",
       dir.write("spectrum.txt",
                 "\r\n  ##TITLE= t\n##XUNITS= PPM\n##FIRSTX= 2\n##LASTX= 1\n##NPOINTS= 2\n##XYDATA= "
                 "(X++(Y..Y))\n2 5 6\n##END=\n"),
       false, FrequencyUnit::Ppm, 2},
      {"two columns under a JCAMP-DX name", dir.write("columns.jdx", "# x y\n7.5 1\n7.0 2\n6.5 3\n"), true,
       FrequencyUnit::Ppm, 3},
      {"two columns in Hz", dir.write("columns.txt", "100 1\n200 2\n"), false, FrequencyUnit::Hz, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpectrumSource source = locateSpectrum(c.path);
    EXPECT_EQ(source.kind, SpectrumSourceKind::File);
    // For a plain file the path comes back exactly as given, so no normalizing is needed.
    EXPECT_EQ(source.dataFile, c.path);
    EXPECT_TRUE(isSpectrumPath(c.path));
    const Spectrum s = openSpectrum(c.path, c.ppm);
    EXPECT_EQ(s.unit, c.unit);
    EXPECT_EQ(s.y.size(), c.points);
  }
}

TEST(SpectrumSource, FoldersWithoutASpectrum) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("empty"));
  std::filesystem::create_directories(dir.file("unprocessed/pdata"));
  std::filesystem::create_directories(dir.file("twod/pdata/1"));
  // Both files are empty, so the 2D error must come from the file names, before any content is
  // parsed.
  dir.write("twod/pdata/1/2rr", "");
  dir.write("twod/pdata/1/procs", "");
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"no Bruker folder", dir.file("empty"),
       dir.file("empty") + ": is neither a Bruker experiment folder (with pdata/) nor a processed-data "
                           "folder (with procs and 1r)"},
      {"no pdata/1", dir.file("unprocessed"),
       dir.file("unprocessed") + ": the experiment has no processed spectrum in pdata/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MSG(locateSpectrum(c.path), DataFileError, c.message);
    EXPECT_THROW_MSG(openSpectrum(c.path, false), DataFileError, c.message);
    // The same folder makes locateSpectrum throw, but here the answer is a plain false.
    EXPECT_FALSE(isSpectrumPath(c.path));
  }
  EXPECT_FILE_ERROR(
      locateSpectrum(dir.file("twod")),
      dir.file("twod") + "/pdata/1: holds a 2D spectrum (2rr); only 1D spectra (1r) can be read");
  EXPECT_FALSE(isSpectrumPath(dir.file("missing.jdx")));
  EXPECT_THROW(openSpectrum(dir.file("missing.jdx"), false), DataFileError);
}

// The bad files open through the entry point with the same clear errors.
TEST(SpectrumSource, BadFilesThroughTheEntryPoint) {
  const std::string truncated = fixture("bad/truncated-1r");
  // The path passed in is the experiment folder, and the message names the 1r file found below it.
  // 8 points of 4 bytes need 32 bytes; 20 bytes hold just 5 points.
  EXPECT_FILE_ERROR(
      openSpectrum(truncated, false),
      truncated + "/pdata/1/1r: holds 20 bytes, but SI= 8 points of 4 bytes need 32 (the file is truncated)");
  const std::string dif = fixture("bad/failed-dif-check.jdx");
  EXPECT_THROW_MSG(openSpectrum(dif, false), DataFileError,
                   dif + ":14: the Y check value 5 differs from the last ordinate 4 of the line before");
}

}  // namespace
