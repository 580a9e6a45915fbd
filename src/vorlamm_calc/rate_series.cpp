#include "vorlamm_calc/rate_series.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>
#include <span>

#include "base/errors.h"
#include "base/float_env.h"
#include "vorlamm_calc/ordered_parallel.h"
#include "vorlamm_calc/rate_list.h"
#include "vorlamm_calc/run_picture.h"
#include "core/thread_budget.h"
#include "files/disk_run_files.h"

namespace vorlamm {

namespace {

class RecordingNotifier final : public Notifier {
 public:
  void notice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// The output file a run hands over, kept until its turn in the series comes.
struct PendingOutput {
  std::string path;
  std::vector<double> nyu, Spect;
  RunOutput output;  // its spans are set to nyu and Spect when it is written
};

// Keeps the output file instead of writing it; runs of a series never list the matrix.
class PendingRunFiles final : public RunFiles {
 public:
  void createDebugListing(const std::string&) override {
    throw InternalError("a rate series writes no debug listing");
  }
  void writeDebugListing(const ExchangeMatrix&) override {
    throw InternalError("a rate series writes no debug listing");
  }
  void writeOutputFile(const std::string& path, const RunOutput& output) override {
    pending.emplace();
    pending->path = path;
    pending->nyu.assign(output.nyu.begin(), output.nyu.end());
    pending->Spect.assign(output.Spect.begin(), output.Spect.end());
    pending->output = output;
  }
  std::optional<PendingOutput> pending;
};

// What one run of the series left: its notices, and its output or its error.
struct RunRecord {
  std::vector<std::string> notices;
  std::optional<PendingOutput> output;
  std::exception_ptr error;
};

// Writes the output file exactly as the run's own call would have.
void writePending(PendingOutput& pending) {
  pending.output.nyu = pending.nyu;
  pending.output.Spect = pending.Spect;
  enterFloatMode();
  DiskRunFiles files;
  files.writeOutputFile(pending.path, pending.output);
}

}  // namespace

SeriesResult runRateSeries(const RunInputs& base, const std::vector<std::string>& rates, unsigned threads,
                           std::ostream& err, SeriesProgress& progress, const SeriesRun& runOne) {
  // One budget for the runs and their grids: each run holds a thread of its own, and its
  // grid borrows only threads no other run is using, so the machine is never oversubscribed.
  ThreadBudget budget(static_cast<int>(threads));
  if (base.fields.debug) throw InternalError("a rate series writes no debug listing");
  SeriesResult result;
  result.succeeded = true;

  auto run = [&](std::size_t i) {
    RunInputs inputs = base;
    inputs.fields.rate = rates[i];
    inputs.fields.outFile = seriesFileName(base.fields.outFile, rates[i]);
    RecordingNotifier notifier;
    PendingRunFiles files;
    RunRecord record;
    try {
      const ThreadLease own = budget.borrow(1);
      runOne(inputs, notifier, files, RunOptions{0, &budget, true});
    } catch (...) {
      record.error = std::current_exception();
    }
    record.notices = std::move(notifier.notices);
    record.output = std::move(files.pending);
    return record;
  };

  auto commit = [&](std::size_t i, RunRecord record) {
    const std::string prefix = "rate " + rates[i] + ": ";
    if (!record.notices.empty()) progress.clear();
    for (const std::string& notice : record.notices) err << prefix << notice << '\n';
    try {
      if (record.error) std::rethrow_exception(record.error);
      if (record.output) writePending(*record.output);
      result.writtenFiles.push_back(seriesFileName(base.fields.outFile, rates[i]));
    } catch (const std::exception& error) {
      progress.clear();
      err << prefix << errorBoxText(error) << '\n';
      result.succeeded = false;
    }
    err.flush();
    return result.succeeded;
  };

  runInOrder<RunRecord>(rates.size(), threads, run, commit, [&](std::size_t done) { progress.update(done); });
  progress.clear();
  return result;
}

int runRateSeriesCommand(const RunInputs& base, const std::vector<std::string>& rates, int threads,
                         const std::string& picture, const SeriesRun& runOne) {
  SeriesProgress progress(std::cerr, isatty(STDERR_FILENO) == 1, rates.size());
  const unsigned width = static_cast<unsigned>(threads > 0 ? threads : hardwareThreads());
  const SeriesResult series = runRateSeries(base, rates, width, std::cerr, progress, runOne);
  if (!series.succeeded) return 1;
  if (!picture.empty()) return drawRunPicture(base, series.writtenFiles, true, picture);
  return 0;
}

}  // namespace vorlamm
