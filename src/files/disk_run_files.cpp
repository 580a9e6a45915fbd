/*
 * Keeps the debug listing open between two calls, while the output file is opened, written and
 * closed in one.
 */
#include "disk_run_files.h"

#include "debug_listing.h"
#include "output_file.h"

namespace vorlamm {

void DiskRunFiles::createDebugListing(const std::string& path) { debugListing_.emplace(path); }

void DiskRunFiles::writeDebugListing(const ExchangeMatrix& R) {
  if (!debugListing_) return;
  writeDebugListingLines(*debugListing_, R);
  debugListing_->close();
  // A further write then does nothing until another listing is created.
  debugListing_.reset();
}

void DiskRunFiles::writeOutputFile(const std::string& path, const RunOutput& output) {
  TextFileWriter file(path);
  writeOutputLines(file, output);
  file.close();
}

}  // namespace vorlamm
