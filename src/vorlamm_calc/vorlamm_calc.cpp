// vorlamm-calc: one calculation run without a window, for scripts and batch work. The
// options hold the texts of the window's fields and are converted exactly as the window
// converts them, with "." as the decimal separator. Notices go to standard error, one per
// line, and the run goes on; an error prints the error box's text on standard error.
// Exit status: 0 after a successful run, 1 after an error of the run, 2 for a usage error.

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/errors.h"
#include "command_line/command_line.h"
#include "command_line/option_values.h"
#include "coupled/coupled_file_name.h"
#include "vorlamm_calc/coupled_run.h"
#include "vorlamm_calc/rate_list.h"
#include "vorlamm_calc/rate_series.h"
#include "vorlamm_calc/run_picture.h"
#include "core/calc_run.h"
#include "core/notifier.h"
#include "files/disk_run_files.h"

namespace {

constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;

// Shows each notice as one line on standard error.
class StderrNotifier final : public vorlamm::Notifier {
 public:
  void notice(const std::string& text) override { std::cerr << text << std::endl; }
};

// What the command line asks for.
struct Request {
  bool dirGiven = false;
  vorlamm::RunInputs inputs;
  std::optional<std::vector<std::string>> rates;  // a series
  std::string picture;                            // --plot
  vorlamm::RunOptions options;                    // --threads
};

// An option that holds the text of one of the window's fields.
struct FieldOption {
  const char* name;
  const char* valueName;
  std::string help;
  std::string vorlamm::WindowFields::*field;
};

const FieldOption kFieldOptions[] = {
    {"--in", "NAME", "spin-system file in DIR", &vorlamm::WindowFields::inFile},
    {"--out", "NAME", "output file in DIR", &vorlamm::WindowFields::outFile},
    {"--start", "TEXT", "one end of the frequency range in ppm", &vorlamm::WindowFields::start},
    {"--last", "TEXT", "the other end in ppm", &vorlamm::WindowFields::last},
    {"--points", "TEXT", "number of points, at most " + std::to_string(vorlamm::max_points), &vorlamm::WindowFields::point},
    {"--rate", "TEXT", "the 1->2 exchange rate in Hz", &vorlamm::WindowFields::rate},
};

// The command line of vorlamm-calc: its options fill `request`.
void describeOptions(vorlamm::CommandLine& commandLine, Request& request) {
  const vorlamm::WindowFields defaults;
  vorlamm::RunInputs& in = request.inputs;
  commandLine.describe(
      "Computes the exchange spectrum of a spin-system file as the window's Calc! button\n"
      "does, and writes the output file (and with --debug, debug.txt) into DIR.",
      "Numbers use \".\" as the decimal separator. Notices are printed on standard error and\n"
      "the run goes on. Exit status: 0 on success; 1 when the run stops with an error, whose\n"
      "message is printed on standard error; 2 for a usage error.");
  vorlamm::OptionTable& options = commandLine.options();
  options.value("--dir", "DIR", "working folder (default: the current folder)",
                [&](const std::string& value) {
                  in.Dir = value;
                  request.dirGiven = true;
                });
  // The window's fields are stored as typed: the run converts them as the window does.
  for (const FieldOption& option : kFieldOptions) {
    options.value(option.name, option.valueName,
                  option.help + " (default: " + defaults.*option.field + ")",
                  vorlamm::storeText(in.fields.*option.field));
  }
  options
      .value("--style", "xy|spc", "output style: XY data or spc file (default: xy)",
             [&](const std::string& value) {
               if (value == "xy") {
                 in.fields.outStyle = vorlamm::kStyleXy;
               } else if (value == "spc") {
                 in.fields.outStyle = vorlamm::kStyleSpc;
               } else {
                 throw vorlamm::OptionValueError("xy or spc");
               }
             })
      .flag("--debug", "also write the exchange matrix to debug.txt", [&] { in.fields.debug = true; })
      .value("--threads", "N", "compute on at most N threads, a series too (default: all cores)",
             vorlamm::wholeNumberOption(request.options.threads, 1))
      .value("--rates", "LIST",
             "a series, one run per rate: LIST is rates separated by commas\n"
             "(10,100,1e3) or FROM:TO:COUNT, COUNT rates spaced geometrically\n"
             "from FROM to TO; the run of rate R writes NAME-R.EXT for --out\n"
             "NAME.EXT; not with --rate or --debug",
             [&](const std::string& value) {
               try {
                 request.rates = vorlamm::parseRateList(value);
               } catch (const vorlamm::RateListError& error) {
                 throw vorlamm::UsageError(error.what());
               }
             })
      .value("--plot", "FILE",
             vorlamm::runPicturesAvailable()
                 ? "after the run(s), draw the output file(s) into FILE (.png or .svg)\n"
                   "as vorlamm-view does; a series is drawn as a stack"
                 : "not available: this vorlamm-calc was built without Qt",
             [&](const std::string& value) {
               if (!vorlamm::runPicturesAvailable()) {
                 throw vorlamm::UsageError(
                     "option '--plot' is not available: this vorlamm-calc was built without Qt");
               }
               request.picture = value;
             })
      .apart("--rates", "--rate")
      .apart("--rates", "--debug", "every run would write debug.txt");
}

// Returns the current folder, the working folder when --dir is not given.
std::string currentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string(".") : folder.string();
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  vorlamm::CommandLine commandLine("vorlamm-calc");
  describeOptions(commandLine, request);
  if (const std::optional<int> status = commandLine.run(argc, argv, std::cout, std::cerr)) return *status;
  if (!request.dirGiven) request.inputs.Dir = currentFolder();
  // One character assigned, not a literal copied: GCC 12 at -O3 takes the copy of a
  // literal into a string for an overlapping memcpy and warns (-Wrestrict) falsely.
  request.inputs.decimalSeparator.assign(1, '.');

  // A file whose name ends in ".toml" is a coupled spin system.
  const bool coupled = vorlamm::isCoupledSystemPath(request.inputs.fields.inFile);
  if (coupled && request.inputs.fields.debug) {
    std::cerr << "vorlamm-calc: option '--debug' lists the exchange matrix of a spin-system file; a coupled "
                 "system (.toml) has none"
              << std::endl;
    return kExitUsage;
  }
  const vorlamm::SeriesRun runOne =
      coupled ? vorlamm::SeriesRun(vorlamm::coupledCalculationRun)
              : vorlamm::SeriesRun(static_cast<void (*)(vorlamm::RunInputs&, vorlamm::Notifier&, vorlamm::RunFiles&,
                                                        const vorlamm::RunOptions&)>(vorlamm::calculationRun));

  if (request.rates)
    return vorlamm::runRateSeriesCommand(request.inputs, *request.rates, request.options.threads,
                                         request.picture, runOne);

  StderrNotifier notifier;
  try {
    vorlamm::DiskRunFiles files;
    runOne(request.inputs, notifier, files, request.options);
  } catch (const std::exception& error) {
    std::cerr << vorlamm::errorBoxText(error) << std::endl;
    return kExitRunFailed;
  }
  if (!request.picture.empty()) {
    return vorlamm::drawRunPicture(request.inputs, {request.inputs.fields.outFile}, false, request.picture);
  }
  return 0;
}
