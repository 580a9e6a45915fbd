// The series' pictures and the Eyring picture of a table, written without a window.

#include "fit_plot/series_plot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notifier.h"
#include "plot/picture_export.h"
#include "series_synthetic.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// Writes pictures into a temporary folder and reads them back to check their format and, for SVG,
// the text they contain. PNG output is judged by isPng, which wants the eight-byte signature and
// more than 10000 bytes, so that a bare header does not pass. The first test covers the pair of
// pictures made from a fitted series, the second the single picture made from a table of points
// and its two failures.
bool isPng(const std::string& bytes) {
  return bytes.starts_with("\x89PNG\r\n\x1a\n") && bytes.size() > 10000;
}

TEST(SeriesPlot, WritesTheFitsAndTheEyringPictureAsPngOrSvg) {
  const auto [series, fit] = series_test::fittedSmallSeries();

  TempDir dir;
  writeSeriesPictures(dir.file("run"), false, series, fit, 400);
  EXPECT_TRUE(isPng(dir.read("run-fits.png")));
  EXPECT_TRUE(isPng(dir.read("run-eyring.png")));
  // The same name prefix serves both formats, because the flag also decides the ending:
  // run-fits.png before, run-fits.svg now.
  writeSeriesPictures(dir.file("run"), true, series, fit, 400);
  const std::string fits = dir.read("run-fits.svg");
  const std::string eyring = dir.read("run-eyring.svg");
  EXPECT_NE(fits.find("<svg"), std::string::npos);
  EXPECT_NE(fits.find("280 K, k = "), std::string::npos);  // each spectrum labelled
  EXPECT_NE(fits.find("325 K, k = "), std::string::npos);
  EXPECT_NE(eyring.find("1000 K / T"), std::string::npos);
  EXPECT_NE(eyring.find("95 % band"), std::string::npos);
}

TEST(SeriesPlot, EyringPictureOfATable) {
  const std::vector<EyringPoint> points = {{250, 12.5, 0.8}, {265, 40.1, 1.9}, {280, 118, 4}, {295, 300, 15}};
  const EyringResult result = fitEyring(points);
  TempDir dir;
  writeEyringPicture(dir.file("eyring.png"), points, result);
  EXPECT_TRUE(isPng(dir.read("eyring.png")));
  // The ending chooses the format whatever its case, so .SVG must give SVG text.
  writeEyringPicture(dir.file("eyring.SVG"), points, result);
  const std::string svg = dir.read("eyring.SVG");
  EXPECT_NE(svg.find("Eyring plot: "), std::string::npos);
  EXPECT_NE(svg.find("kJ/mol"), std::string::npos);
  EXPECT_THROW_MSG(writeEyringPicture(dir.file("eyring.jpg"), points, result), PictureError,
                   dir.file("eyring.jpg") + ": a picture's name must end in .png or .svg");
  // The ending is valid here, so the failure comes from writing into a folder that the test has
  // not created.
  EXPECT_THROW_MSG(writeEyringPicture(dir.file("missing/eyring.png"), points, result), PictureError,
                   dir.file("missing/eyring.png") + ": the picture cannot be written");
}

}  // namespace
