// Reading a spin system without the window's fields: the values a run derives from the
// file, and the errors it raises on the way.

#include "core/spin_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "core/matrix_inverse.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

TEST(SpinSystemFile, ReadsTheThreeSiteExampleWithNormalisedPopulations) {
  TempDir dir;
  const std::string path = dir.write("three.dat",
                                     "3 sites\n400\n1.20 1.0 0.5\n2.35 2.0 0.5   site 2\n3.10 1.0 0.4\n"
                                     "exchange coefficients\n1.0 0.5\n0.0\n");
  N = 7;
  const SpinSystemFile s = readSpinSystemFile(path);
  EXPECT_EQ(N, 7);  // reading alone leaves the run's site count alone
  EXPECT_EQ(s.n, 3);
  EXPECT_EQ(s.Larmour, 400);
  EXPECT_EQ(s.shifts, (std::vector<double>{1.20, 2.35, 3.10}));
  EXPECT_EQ(s.P, (std::vector<double>{0.25, 0.5, 0.25}));
  EXPECT_EQ(s.T2, (std::vector<double>{0.5, 0.5, 0.4}));
  EXPECT_EQ(s.coefficients, (std::vector<double>{1.0, 0.5, 0.0}));
  // Each shift times 400 MHz, rounded once: 1.2 lies below 1.2 but the product rounds to 480.
  EXPECT_EQ(siteFrequencies(s), (std::vector<double>{480, 940, 1240}));
}

TEST(SpinSystemFile, NoSitesAndMissingCoefficients) {
  TempDir dir;
  EXPECT_EQ(readSpinSystemFile(dir.write("empty.dat", "")).n, 0);
  const SpinSystemFile s = readSpinSystemFile(dir.write("short.dat", "2\n100\n1 1 0.1\n2 3 0.1\n"));
  EXPECT_EQ(s.P, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(s.coefficients, (std::vector<double>{0.0}));  // a missing number reads as 0
}

TEST(SpinSystemFile, RaisesTheRunsErrors) {
  TempDir dir;
  EXPECT_THROW_MSG(readSpinSystemFile(dir.write("negative.dat", "-1\n")), RangeError, "範囲チェックエラー");
  EXPECT_THROW_MSG(readSpinSystemFile(dir.write("many.dat", "15\n")), TooManySitesError,
                   "サイト数が多すぎます (最大 14)");
  EXPECT_THROW_MSG(readSpinSystemFile(dir.write("comma.dat", "2\n400\n1,5 1 0.1\n")), IoError,
                   "入力値が数値ではありません");
  EXPECT_THROW_MSG(readSpinSystemFile(dir.write("zero.dat", "2\n400\n1 0 0.1\n2 0 0.1\n")), FloatError,
                   "不正な浮動小数点数演算命令");
  EXPECT_THROW_MSG(readSpinSystemFile(dir.file("missing.dat")), IoError,
                   "指定されたファイルが見つかりません");
}

}  // namespace
