#pragma once
// Run files for tests that keep what a run hands to its output file and write nothing.

#include <string>
#include <vector>

#include "files/run_output.h"

class RecordingRunFiles : public vorlamm::RunFiles {
 public:
  void createDebugListing(const std::string&) override {}
  void writeDebugListing(const vorlamm::ExchangeMatrix&) override {}
  void writeOutputFile(const std::string&, const vorlamm::RunOutput& output) override {
    nyu.assign(output.nyu.begin(), output.nyu.end());
    Spect.assign(output.Spect.begin(), output.Spect.end());
  }
  std::vector<double> nyu, Spect;
};
