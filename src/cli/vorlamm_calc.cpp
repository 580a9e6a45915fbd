// vorlamm-calc: one calculation run without a window, for scripts and batch work. The
// options hold the texts of the window's fields and are converted exactly as the window
// converts them, with "." as the decimal separator. Notices go to standard error, one per
// line, and the run goes on; an error prints the error box's text on standard error.
// Exit status: 0 after a successful run, 1 after an error of the run, 2 for a usage error.

#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/calc_run.h"
#include "core/notifier.h"
#include "base/errors.h"
#include "cli/rate_list.h"
#include "cli/rate_series.h"
#include "cli/run_picture.h"
#include "files/disk_run_files.h"

namespace {

constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;

// Shows each notice as one line on standard error.
class StderrNotifier final : public vorlamm::Notifier {
 public:
  void notice(const std::string& text) override { std::cerr << text << std::endl; }
};

void printUsage(std::ostream& out) {
  const vorlamm::WindowFields defaults;
  out << "Usage: vorlamm-calc [--dir DIR] [--in NAME] [--out NAME] [--start TEXT] [--last TEXT]\n"
         "                    [--points TEXT] [--rate TEXT] [--style xy|spc] [--debug]\n"
         "                    [--rates LIST] [--plot FILE.png|FILE.svg] [--threads N]\n"
         "\n"
         "Computes the exchange spectrum of a spin-system file as the window's Calc! button\n"
         "does, and writes the output file (and with --debug, debug.txt) into DIR.\n"
         "\n"
         "  --dir DIR       working folder (default: the current folder)\n"
         "  --in NAME       spin-system file in DIR (default: "
      << defaults.inFile
      << ")\n"
         "  --out NAME      output file in DIR (default: "
      << defaults.outFile
      << ")\n"
         "  --start TEXT    one end of the frequency range in ppm (default: "
      << defaults.start
      << ")\n"
         "  --last TEXT     the other end in ppm (default: "
      << defaults.last
      << ")\n"
         "  --points TEXT   number of points, at most 10000 (default: "
      << defaults.point
      << ")\n"
         "  --rate TEXT     the 1->2 exchange rate in Hz (default: "
      << defaults.rate
      << ")\n"
         "  --style xy|spc  output style: XY data or spc file (default: xy)\n"
         "  --debug         also write the exchange matrix to debug.txt\n"
         "  --threads N     compute on at most N threads, a series too (default: all cores)\n"
         "  --rates LIST    a series, one run per rate: LIST is rates separated by commas\n"
         "                  (10,100,1e3) or FROM:TO:COUNT, COUNT rates spaced geometrically\n"
         "                  from FROM to TO; the run of rate R writes NAME-R.EXT for --out\n"
         "                  NAME.EXT; not with --rate or --debug\n"
      << (vorlamm::runPicturesAvailable()
              ? "  --plot FILE     after the run(s), draw the output file(s) into FILE (.png or .svg)\n"
                "                  as vorlamm-view does; a series is drawn as a stack\n"
              : "  --plot FILE     not available: this vorlamm-calc was built without Qt\n")
      << "  --help          show this text\n"
         "\n"
         "Numbers use \".\" as the decimal separator. Notices are printed on standard error and\n"
         "the run goes on. Exit status: 0 on success; 1 when the run stops with an error, whose\n"
         "message is printed on standard error; 2 for a usage error.\n";
}

// What the command line asks for.
struct Request {
  bool help = false;
  bool dirGiven = false;
  vorlamm::RunInputs inputs;
  bool rateGiven = false;
  std::optional<std::vector<std::string>> rates;  // a series
  std::string picture;                             // --plot
  vorlamm::RunOptions options;                     // --threads
};

// Returns the request, or nothing after printing a usage error.
std::optional<Request> parseArguments(int argc, char** argv) {
  Request request;
  vorlamm::RunInputs& in = request.inputs;
  auto usageError = [](const std::string& text) {
    std::cerr << "vorlamm-calc: " << text << "\n\n";
    printUsage(std::cerr);
    return std::optional<Request>();
  };

  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // "--name value" or "--name=value".
    std::string_view name = argument;
    std::optional<std::string> inlineValue;
    if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      inlineValue = std::string(argument.substr(equals + 1));
    }

    if (name == "--help" || name == "--debug") {
      if (inlineValue) return usageError("option '" + std::string(name) + "' takes no value");
      if (name == "--help") {
        request.help = true;
      } else {
        in.fields.debug = true;
      }
      continue;
    }

    // The options that set a text of the run, as the window's fields would.
    static constexpr std::pair<std::string_view, std::string vorlamm::WindowFields::*> kTextOptions[] = {
        {"--in", &vorlamm::WindowFields::inFile},  {"--out", &vorlamm::WindowFields::outFile},
        {"--start", &vorlamm::WindowFields::start}, {"--last", &vorlamm::WindowFields::last},
        {"--points", &vorlamm::WindowFields::point}, {"--rate", &vorlamm::WindowFields::rate},
    };
    std::string* field = nullptr;
    std::string style;
    for (const auto& [optionName, member] : kTextOptions) {
      if (name == optionName) field = &(in.fields.*member);
    }
    if (name == "--dir") field = &in.Dir;
    if (name == "--style") field = &style;
    std::string rateList;
    if (name == "--rates") field = &rateList;
    if (name == "--plot") field = &request.picture;
    std::string threads;
    if (name == "--threads") field = &threads;
    if (field == nullptr) return usageError("unknown option '" + std::string(argument) + "'");

    if (inlineValue) {
      *field = *inlineValue;
    } else if (i + 1 < argc) {
      *field = argv[++i];
    } else {
      return usageError("option '" + std::string(name) + "' needs a value");
    }

    if (name == "--dir") request.dirGiven = true;
    if (name == "--rate") request.rateGiven = true;
    if (name == "--rates") {
      try {
        request.rates = vorlamm::parseRateList(rateList);
      } catch (const vorlamm::RateListError& error) {
        return usageError(error.what());
      }
    }
    if (name == "--plot" && !vorlamm::runPicturesAvailable()) {
      return usageError("--plot is not available: this vorlamm-calc was built without Qt");
    }
    if (name == "--threads") {
      const char* end = threads.data() + threads.size();
      const auto [stop, error] = std::from_chars(threads.data(), end, request.options.threads);
      if (error != std::errc() || stop != end || request.options.threads < 1) {
        return usageError("--threads takes a whole number from 1, not '" + threads + "'");
      }
    }
    if (name == "--style") {
      if (style == "xy") {
        in.fields.outStyle = vorlamm::kStyleXy;
      } else if (style == "spc") {
        in.fields.outStyle = vorlamm::kStyleSpc;
      } else {
        return usageError("--style takes xy or spc, not '" + style + "'");
      }
    }
  }
  if (request.rates && request.rateGiven) return usageError("--rates and --rate cannot be used together");
  if (request.rates && in.fields.debug) {
    return usageError("--rates and --debug cannot be used together: every run would write debug.txt");
  }
  return request;
}

// Returns the current folder, the working folder when --dir is not given.
std::string currentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string(".") : folder.string();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Request> request = parseArguments(argc, argv);
  if (!request) return kExitUsage;
  if (request->help) {
    printUsage(std::cout);
    return 0;
  }
  if (!request->dirGiven) request->inputs.Dir = currentFolder();
  // One character assigned, not a literal copied: GCC 12 at -O3 takes the copy of a
  // literal into a string for an overlapping memcpy and warns (-Wrestrict) falsely.
  request->inputs.decimalSeparator.assign(1, '.');

  if (request->rates) return vorlamm::runRateSeriesCommand(request->inputs, *request->rates, request->options.threads,
                                                              request->picture);

  StderrNotifier notifier;
  try {
    vorlamm::DiskRunFiles files;
    vorlamm::calculationRun(request->inputs, notifier, files, request->options);
  } catch (const std::exception& error) {
    std::cerr << vorlamm::errorBoxText(error) << std::endl;
    return kExitRunFailed;
  }
  if (!request->picture.empty()) {
    return vorlamm::drawRunPicture(request->inputs, {request->inputs.fields.outFile}, false, request->picture);
  }
  return 0;
}
