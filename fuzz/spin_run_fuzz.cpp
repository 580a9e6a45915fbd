// Fuzz target: a whole calculation run on a spin-system file held in memory, with the
// debug listing and the output file written to memory. The first two bytes choose the
// run's fields (point count 0..47, style, range, rate); the rest is the file. The
// program's own errors (vorlamm::Error) are expected outcomes; anything else that
// escapes, and every sanitizer report, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "core/calc_run.h"
#include "core/notifier.h"
#include "files/debug_listing.h"
#include "files/output_file.h"
#include "files/run_output.h"
#include "files/spin_system_reader.h"
#include "files/text_file_writer.h"

namespace {

// Text that stays in memory.
class StringWriter final : public vorlamm::TextWriter {
 public:
  void write(std::string_view text) override { bytes.append(text); }
  std::string bytes;
};

// A run's files in memory: the spin-system file is the fuzzer's input.
class MemoryRunFiles final : public vorlamm::RunFiles {
 public:
  explicit MemoryRunFiles(std::string_view spinFile) : spinFile_(spinFile) {}

  std::unique_ptr<vorlamm::SpinSystemReader> openSpinSystem(const std::string& path) override {
    return std::make_unique<vorlamm::SpinSystemReader>(path, spinFile_);
  }
  void createDebugListing(const std::string&) override { debugListing.bytes.clear(); }
  void writeDebugListing(const vorlamm::ExchangeMatrix& R) override {
    writeDebugListingLines(debugListing, R);
  }
  void writeOutputFile(const std::string&, const vorlamm::RunOutput& output) override {
    writeOutputLines(outputFile, output);
  }

  StringWriter debugListing;
  StringWriter outputFile;

 private:
  std::string_view spinFile_;
};

class CountingNotifier final : public vorlamm::Notifier {
 public:
  void notice(const std::string&) override { ++count; }
  int count = 0;
};

std::size_t countLineEnds(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
    ++count;
  return count;
}

constexpr int kMostPoints = 48;
constexpr const char* kRanges[][2] = {{"-10.0", "10.0"}, {"10", "-10"}, {"-1", "1"}, {"0", "0"}};
constexpr const char* kRates[] = {"564.67", "0", "1e6", "-3"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int points = data[0] % kMostPoints;
  const int range = data[1] % 4;

  vorlamm::RunInputs inputs;
  inputs.Dir = "/fuzz";
  inputs.fields.point = std::to_string(points);
  inputs.fields.outStyle = (data[0] / kMostPoints) % 2 == 0 ? vorlamm::kStyleXy : vorlamm::kStyleSpc;
  inputs.fields.start = kRanges[range][0];
  inputs.fields.last = kRanges[range][1];
  inputs.fields.rate = kRates[(data[1] / 4) % 4];
  inputs.fields.debug = true;

  MemoryRunFiles files(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  CountingNotifier notifier;
  try {
    vorlamm::calculationRun(inputs, notifier, files);
  } catch (const vorlamm::Error&) {
    return 0;
  }
  // A finished XY output holds one line per point.
  if (inputs.fields.outStyle == vorlamm::kStyleXy &&
      countLineEnds(files.outputFile.bytes) != static_cast<std::size_t>(points)) {
    std::abort();
  }
  return 0;
}
