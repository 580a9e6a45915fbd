#pragma once
// The files of a calculation run: the spin-system file it reads, and what it hands to the
// files it writes: the debug listing after the exchange-and-relaxation matrix is built,
// the output file at the end.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/window_fields.h"
#include "spin_system_reader.h"

namespace vorlamm {

// The exchange-and-relaxation matrix R, N x N doubles stored row by row.
struct ExchangeMatrix {
  std::int32_t n = 0;
  std::span<const double> entries;  // R[r][c] at entries[r * n + c], counted from 0

  double at(int r, int c) const { return entries[static_cast<std::size_t>(r) * n + c]; }
};

// The results of a run and the window texts that the output file records.
struct RunOutput {
  std::int32_t points = 0;
  std::span<const double> nyu;    // nyu[p - 1] is the frequency of point p in Hz, rising with p
  std::span<const double> Spect;  // Spect[p - 1] is the spectrum value of point p
  double nyu1 = 0;                // upper end of the range in Hz
  double nyu2 = 0;                // lower end of the range in Hz
  double Larmour = 0;
  double MaxSpec = 0;
  double MinSpec = 0;
  std::int32_t N = 0;
  // The style (XY data for kStyleXy, spc file for any other index) and the texts the
  // trailer records, the point count as the run may have rewritten it.
  WindowFields fields;
};

// The files a run reads and writes. The disk implementation is DiskRunFiles; tests and
// fuzz targets read from memory and record instead.
class RunFiles {
 public:
  virtual ~RunFiles() = default;
  // Opens the spin-system file for reading; the file on disk unless overridden.
  virtual std::unique_ptr<SpinSystemReader> openSpinSystem(const std::string& path) {
    return std::make_unique<SpinSystemReader>(path);
  }
  // Creates the debug listing empty and keeps it open for writing.
  virtual void createDebugListing(const std::string& path) = 0;
  // Writes the matrix to the debug listing and closes it.
  virtual void writeDebugListing(const ExchangeMatrix& R) = 0;
  // Creates the output file, writes it in the style the output selects, and closes it.
  virtual void writeOutputFile(const std::string& path, const RunOutput& output) = 0;
};

}  // namespace vorlamm
