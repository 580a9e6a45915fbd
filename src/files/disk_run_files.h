#pragma once
// The files of a calculation run on disk: the debug listing and the output file.

#include <optional>

#include "run_output.h"
#include "text_file_writer.h"

namespace vorlamm {

class DiskRunFiles final : public RunFiles {
 public:
  void createDebugListing(const std::string& path) override;
  void writeDebugListing(const ExchangeMatrix& R) override;
  void writeOutputFile(const std::string& path, const RunOutput& output) override;

 private:
  // Open from creation to writing; its destructor closes it when a run stops in between.
  std::optional<TextFileWriter> debugListing_;
};

}  // namespace vorlamm
