// vorlamm-fit: exchange rates from measured spectra, and activation parameters from rates.
//   vorlamm-fit rate    fits the rate of a spin system to a measured spectrum
//   vorlamm-fit eyring  fits the Eyring equation to rates at several temperatures
// Reports go to standard output, errors and notices to standard error.
// Exit status: 0 on success; 1 on an error or a rate fit that did not converge (its best
// point is still reported); 2 for a usage error.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/float_env.h"
#include "core/notifier.h"
#include "core/spin_system.h"
#include "files/number_syntax.h"
#include "files/text_file_writer.h"
#include "fit/activation.h"
#include "fit/eyring_table.h"
#include "fit/fit_report.h"
#include "fit/lineshape_model.h"
#include "fit/measured_window.h"
#include "fit/number_text.h"
#include "fit/rate_fit.h"
#include "spectra/spectrum_reader.h"
#ifdef VORLAMM_FIT_PLOT
#include "fit/fit_plot.h"
#endif

namespace {

using namespace vorlamm;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

#ifdef VORLAMM_FIT_PLOT
// The usage text names --plot only where the parser accepts it. Both depend on the same macro, so
// a build without plotting rejects the option as unknown.
constexpr const char* kPlotOption = "  --plot FILE          draw measured, fitted and residual curves (.png or .svg)\n";
#else
constexpr const char* kPlotOption = "";
#endif

// The stream is the caller's choice: standard output when help was asked for, standard error after
// a usage error.
void printUsage(std::ostream& out) {
  out << "Usage: vorlamm-fit rate --spin FILE --exp FILE [OPTION]...\n"
         "  or:  vorlamm-fit eyring TABLE [--json]\n"
         "\n"
         "rate: fits the exchange rate (the 1->2 rate, all coefficients scaled by it) of the\n"
         "spin-system file to a measured spectrum, with an intensity scale and a baseline.\n"
         "  --spin FILE          spin-system file, as the window reads it\n"
         "  --exp FILE           measured spectrum: two columns, frequency and intensity;\n"
         "                       also our XY data and spc files\n"
         "  --ppm                the measured frequencies are in ppm (default: Hz)\n"
         "  --from PPM --to PPM  fit only the points between these shifts\n"
         "  --rate GUESS         starting rate in s^-1 (default: the best decade of 1e-2..1e7)\n"
         "  --free LIST          also fit: shift (one offset in Hz for all sites), width (one\n"
         "                       extra line width in Hz for all sites); comma-separated\n"
         "  --temperature K      also report the free energy of activation at K kelvin\n"
         "  --out FILE           write frequency, measured, fitted and residual columns\n"
      << kPlotOption
      << "  --json               print the report as one JSON object\n"
         "  --max-iterations N   stop the minimiser after N iterations (default: 100)\n"
         "\n"
         "eyring: fits ln(k/T) against 1/T for the lines \"T k [k_error]\" of TABLE (kelvin,\n"
         "s^-1) and reports the enthalpy, entropy and free energy (298.15 K) of activation.\n"
         "  --json               print the report as one JSON object\n"
         "\n"
         "Numbers use \".\" as the decimal separator. Exit status: 0 on success; 1 on an error\n"
         "or when the rate fit does not converge (the best point found is still reported);\n"
         "2 for a usage error.\n";
}

// A usage error: the message and then the usage on standard error.
struct UsageError {
  // Printed after the program's name. The type does not derive from std::exception, so main
  // catches it in a handler of its own, which is what gives it exit status 2.
  std::string message;
};

// Collects notices (pivot warnings) to show each kind once when the fit is done.
class CountingNotifier final : public Notifier {
 public:
  // Counted by the full text, so two notices that differ in one digit are two entries.
  void notice(const std::string& text) override { ++counts_[text]; }
  void print(std::ostream& err) const {
    // The map is sorted by text, so the notices come out alphabetically, not in the order they
    // arrived.
    for (const auto& [text, count] : counts_) {
      err << "vorlamm-fit: notice" << (count > 1 ? " (" + std::to_string(count) + " times)" : "") << ": " << text
          << "\n";
    }
  }

 private:
  std::map<std::string, long> counts_;
};

// Walks the words of a command line.
class Arguments {
 public:
  // Copies the words from index `first` on; `first` must not exceed argc, which main ensures by
  // checking for a command before it passes 2.
  Arguments(int argc, char** argv, int first) : words_(argv + first, argv + argc) {}
  bool done() const { return next_ >= words_.size(); }
  // Does not check the end: callers ask done() first.
  std::string take() { return words_[next_++]; }
  // Takes the next word whatever it looks like. A leading dash does not make it an option, which
  // is what lets --from and --to accept negative shifts.
  std::string valueOf(const std::string& option) {
    if (done()) throw UsageError{option + " needs a value"};
    return take();
  }
  double realOf(const std::string& option) {
    const std::string text = valueOf(option);
    const ParsedReal parsed = parseFileReal(text);
    if (parsed.status != RealStatus::Ok) throw UsageError{option + ": '" + text + "' is not a number"};
    return parsed.value;
  }
  double positiveRealOf(const std::string& option) {
    const double value = realOf(option);
    // The negated test also turns away a value that is not a number.
    if (!(value > 0)) throw UsageError{option + " must be positive"};
    return value;
  }

 private:
  std::vector<std::string> words_;
  std::size_t next_ = 0;
};

// What the command line of `rate` asked for. An empty file name or an unset optional means that
// the option was not given, and runRate skips the step that belongs to it.
struct RateRequest {
  std::string spin, exp, out, plot;
  bool ppm = false;
  bool json = false;
  std::optional<PpmWindow> window;
  std::optional<double> temperature;
  RateFitOptions options;
};

// Reads the options in any order, so what must be present or go together is checked only after the
// loop. A repeated option replaces its earlier value, except that --free adds to what is already
// free. No file is opened here: a mistyped command line fails before any work is done.
RateRequest parseRateRequest(Arguments args) {
  RateRequest r;
  std::optional<double> from, to;
  while (!args.done()) {
    const std::string option = args.take();
    if (option == "--spin") {
      r.spin = args.valueOf(option);
    } else if (option == "--exp") {
      r.exp = args.valueOf(option);
    } else if (option == "--ppm") {
      r.ppm = true;
    } else if (option == "--from") {
      from = args.realOf(option);
    } else if (option == "--to") {
      to = args.realOf(option);
    } else if (option == "--rate") {
      r.options.startRate = args.positiveRealOf(option);
    } else if (option == "--free") {
      const std::string list = args.valueOf(option);
      std::string_view rest = list;
      // For "shift,width" the first comma is at 5: the name is "shift" and six characters go,
      // leaving "width". There no comma is found, substr takes all that is left and the loop ends.
      // An empty name between two commas is rejected as unknown. `rest` only views `list`, which
      // must stay alive beside it.
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (name == "shift") {
          r.options.freeShift = true;
        } else if (name == "width") {
          r.options.freeWidth = true;
        } else {
          throw UsageError{"--free: unknown parameter '" + std::string(name) + "' (shift, width)"};
        }
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
      }
    } else if (option == "--temperature") {
      r.temperature = args.positiveRealOf(option);
    } else if (option == "--out") {
      r.out = args.valueOf(option);
#ifdef VORLAMM_FIT_PLOT
    } else if (option == "--plot") {
      r.plot = args.valueOf(option);
      // Checked here so that a wrong ending is reported before the fit is run, not after it.
      if (!isPictureFileName(r.plot)) throw UsageError{"--plot: the file name must end in .png or .svg"};
#endif
    } else if (option == "--json") {
      r.json = true;
    } else if (option == "--max-iterations") {
      const std::string text = args.valueOf(option);
      const std::optional<std::int32_t> n = parseInteger32(text);
      // Text that is no 32-bit integer gives no value and ends in the same message as 0 or a
      // negative number.
      if (!n || *n < 1) throw UsageError{"--max-iterations must be a positive whole number"};
      r.options.maxIterations = *n;
    } else {
      throw UsageError{"unknown option '" + option + "'"};
    }
  }
  if (r.spin.empty()) throw UsageError{"rate needs --spin FILE"};
  if (r.exp.empty()) throw UsageError{"rate needs --exp FILE"};
  // True when exactly one of the two was given; after it, `from` alone tells that both are there.
  if (from.has_value() != to.has_value()) throw UsageError{"--from and --to go together"};
  if (from) r.window = PpmWindow{*from, *to};
  return r;
}

// Writes frequency (in the measured file's unit), measured, fitted and residual.
void writeFitColumns(const std::string& path, const MeasuredWindow& measured, const RateFitResult& fit, bool ppm) {
  TextFileWriter out(path);
  out.writeLine(std::string("# frequency (") + (ppm ? "ppm" : "Hz") + ") measured fitted residual");
  // The fit's curves run point for point with the window it was given, so one index serves all
  // four columns. The first is x, the file's own scale, not the frequencies handed to the model.
  for (std::size_t i = 0; i < measured.values.size(); ++i) {
    out.writeLine(shortestText(measured.x[i]) + " " + shortestText(measured.values[i]) + " " +
                  shortestText(fit.fitted[i]) + " " + shortestText(fit.residuals[i]));
  }
  out.close();
}

// Runs one rate fit from the files to the report. The model and the output share the selected
// window, so the points written are exactly those fitted. Errors in reading, selecting or fitting
// leave as exceptions for main to report; a fit that merely fails to converge is a result and
// still goes through every output.
int runRate(const RateRequest& request) {
  const SpinSystemFile system = readSpinSystemFile(request.spin);
  if (system.n == 0) throw FitInputError("the spin-system file " + request.spin + " has no sites");
  const Spectrum spectrum = readSpectrumFile(request.exp, request.ppm);
  // Taken from the spectrum as read and not from the --ppm flag, so the column header and the
  // picture name the unit the data really carry.
  const bool inPpm = spectrum.unit == FrequencyUnit::Ppm;
  // One point more than there are fitted parameters, so that at least one degree of freedom is
  // left for the residuals.
  const std::size_t minimumPoints = static_cast<std::size_t>(fittedParameterCount(request.options)) + 1;
  const MeasuredWindow measured = selectWindow(spectrum, system.Larmour, request.window, minimumPoints);

  // Declared before the model that is handed it, so it is destroyed after the model.
  CountingNotifier notices;
  LineshapeModel model(system, measured.frequencies, notices);
  const RateFitResult fit = fitRate(model, measured.values, request.options);

  std::optional<RateAtTemperature> activation;
  if (request.temperature) {
    // The error of ln k goes along with the rate, so that the free energy can be given an error
    // too.
    activation = RateAtTemperature{*request.temperature,
                                   freeEnergyOfActivation(*request.temperature, fit.rate.value, fit.logRateError)};
  }
  // Flushed before the notices, so that on a terminal the report appears ahead of what goes to
  // standard error.
  std::cout << (request.json ? rateReportJson(fit, activation) : rateReportText(fit, activation)) << std::flush;
  notices.print(std::cerr);

  // The files come after the report: if writing one fails, the fitted values have already been
  // printed.
  if (!request.out.empty()) writeFitColumns(request.out, measured, fit, inPpm);
#ifdef VORLAMM_FIT_PLOT
  if (!request.plot.empty()) {
    writeFitPicture(request.plot, measured, fit, inPpm, system.Larmour);
  }
#endif
  // Only a remark: a rate at its limit does not change the exit status, whereas a fit that did not
  // converge does.
  if (fit.rateAtLimit) {
    std::cerr << "vorlamm-fit: the rate ended at the limit of the fit (" << significantText(fit.rate.value, 6)
              << " s^-1): the spectrum does not determine it\n";
  }
  if (!fit.converged) {
    std::cerr << "vorlamm-fit: the fit did not converge (" << fit.solverMessage
              << "); the report shows the best point found\n";
    // Returned last, after the report and the files, which then hold the best point found.
    return kExitFailed;
  }
  return 0;
}

// Accepts --json before or after the table. Words starting with two dashes are options, and the
// first other word is the table.
int runEyring(Arguments args) {
  std::string table;
  bool json = false;
  while (!args.done()) {
    const std::string word = args.take();
    if (word == "--json") {
      json = true;
    } else if (word.starts_with("--")) {
      throw UsageError{"unknown option '" + word + "'"};
    } else if (table.empty()) {
      table = word;
    } else {
      throw UsageError{"eyring takes one table"};
    }
  }
  if (table.empty()) throw UsageError{"eyring needs a TABLE"};
  const std::vector<EyringPoint> points = readEyringTable(table);
  // The table is read and fitted before anything is printed, so an error in either leaves standard
  // output empty.
  const EyringResult result = fitEyring(points);
  std::cout << (json ? eyringReportJson(result) : eyringReportText(result)) << std::flush;
  return 0;
}

}  // namespace

// Picks the command and turns every outcome into an exit status. The commands throw rather than
// exit, so the error messages and their status codes are settled in the handlers here.
int main(int argc, char** argv) {
  // Comes first, so that numbers are parsed and computed under the same floating-point mode
  // throughout.
  enterFloatMode();
  try {
    // Guards the read of argv[1] and the start index 2 used below.
    if (argc < 2) throw UsageError{"name a command: rate or eyring"};
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
      printUsage(std::cout);
      return 0;
    }
    // Looks for --help among all later words before parsing, so it wins even beside an unknown
    // option or a missing file. The short -h counts only in place of the command.
    for (int i = 2; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--help") {
        printUsage(std::cout);
        return 0;
      }
    }
    // The whole command line is parsed before runRate starts, so usage errors come before errors
    // about files.
    if (command == "rate") return runRate(parseRateRequest(Arguments(argc, argv, 2)));
    if (command == "eyring") return runEyring(Arguments(argc, argv, 2));
    throw UsageError{"unknown command '" + command + "'"};
  } catch (const UsageError& error) {
    std::cerr << "vorlamm-fit: " << error.message << "\n\n";
    printUsage(std::cerr);
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "vorlamm-fit: " << errorBoxText(error) << "\n";
    return kExitFailed;
  }
}
