// vorlamm-fit: exchange rates from measured spectra, and activation parameters from rates.
//   vorlamm-fit rate    fits the rate of a spin system to a measured spectrum
//   vorlamm-fit eyring  fits the Eyring equation to rates at several temperatures
//   vorlamm-fit series  fits the activation parameters to a temperature series of spectra
// Reports go to standard output, errors and notices to standard error.
// Exit status: 0 on success; 1 on an error or a rate fit that did not converge (its best
// point is still reported); 2 for a usage error; 3 when series --strict reports a warning.
// The program reads its command line and loads the fits from its commands module.

#include <iostream>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/float_env.h"
#include "command_line/command_line.h"
#include "command_line/module_loader.h"
#include "command_line/option_values.h"
#include "vorlamm_fit/fit_pictures.h"
#include "vorlamm_fit/fit_requests.h"
#ifdef VORLAMM_FIT_PLOT
#include "command_line/picture_options.h"
#endif

namespace {

using namespace vorlamm;

// Only main returns this, when the commands module cannot be loaded. Every other exit status comes
// from commandLine.run or from the run function of the module.
constexpr int kExitFailed = 1;

// The options of `vorlamm-fit rate`, which fill `r`.
void describeRate(OptionTable& options, RateRequest& r) {
  // The handlers built here hold references into r and write to it while the words are parsed,
  // after this function has returned, so r must outlive the command line. The order of the calls
  // is also the order of the lines in the usage text.
  options.value("--spin", "FILE", "spin-system file, as the window reads it", storeText(r.spin))
      .value("--exp", "FILE",
             "measured spectrum: a Bruker experiment or pdata folder or its 1r,\n"
             "a JCAMP-DX file, our XY data and spc files, or two columns\n"
             "(frequency and intensity)",
             storeText(r.exp))
      .flag("--ppm", "two-column text gives ppm (default: Hz); other formats carry their unit",
            [&r] { r.measuredInPpm = true; })
      .value("--from", "PPM", "fit only the points between this shift", numberOption(r.fromPpm))
      .value("--to", "PPM", "and this one (either may be the larger)", numberOption(r.toPpm))
      .value("--rate", "GUESS", "starting rate in s^-1 (default: the best decade of 1e-2..1e7)",
             positiveNumberOption(r.options.startRate))
      .value("--free", "LIST",
             "also fit: shift (one offset in Hz for all sites), width (one\n"
             "extra line width in Hz for all sites), phase (a zero-order phase,\n"
             "reported in degrees); comma-separated",
             nameListOption({"shift", "width", "phase"},
                            [&r](const std::string& name) {
                              // Runs once per name in the list, so "shift,phase" sets freeShift
                              // and then freePhase and leaves freeWidth as it was. nameListOption
                              // refuses names that are not in its own list, so a new freedom needs
                              // both a list entry and a line here; with the entry alone it would
                              // be accepted and do nothing.
                              if (name == "shift") r.options.freeShift = true;
                              if (name == "width") r.options.freeWidth = true;
                              if (name == "phase") r.options.freePhase = true;
                            }))
      .value("--temperature", "K",
             "report the free energy of activation at K kelvin (default: the\n"
             "temperature the spectrum records, when it records one)",
             positiveNumberOption(r.temperature))
      .flag("--exact", "iterate on the run's extended arithmetic instead of the fast model",
            [&r] { r.options.exact = true; })
      .value("--out", "FILE", "write frequency, measured, fitted and residual columns", storeText(r.out));
#ifdef VORLAMM_FIT_PLOT
  // The chain of calls stops before the #ifdef and starts again after it, so the conditional part
  // is a whole statement. Without VORLAMM_FIT_PLOT the option is not in the table at all, and
  // typing --plot is an unknown option.
  options.value("--plot", "FILE", "draw measured, fitted and residual curves (.png or .svg)",
                pictureFileOption(r.plot));
#endif
  // The lower bound of 1 makes --max-iterations 0 a usage error. With together, --from or --to
  // alone is refused, so the fit gets both ends of a window or neither.
  options.flag("--json", "print the report as one JSON object", [&r] { r.json = true; })
      .value("--max-iterations", "N", "stop the minimiser after N iterations (default: 100)",
             wholeNumberOption(r.options.maxIterations, 1))
      .require("--spin")
      .require("--exp")
      .together("--from", "--to");
}

// The options of `vorlamm-fit eyring`, which fill `e`.
void describeEyring(OptionTable& options, EyringRequest& e) {
  // Without the repeat argument that series passes for its spectra, TABLE takes a single word, and
  // a second one is a usage error.
  options
      .argument("TABLE", "the table of rates, a line \"T k [k_error]\" per temperature", storeText(e.table))
      .flag("--json", "print the report as one JSON object", [&e] { e.json = true; });
#ifdef VORLAMM_FIT_PLOT
  options.value("--plot", "FILE", "draw the Eyring plot (.png or .svg)", pictureFileOption(e.plot));
#endif
  // require takes the name of an argument as well as that of an option; it must be spelled exactly
  // as in the call that declared it.
  options.require("TABLE");
}

// The options of `vorlamm-fit series`, which fill `s`.
void describeSeries(OptionTable& options, SeriesRequest& s) {
  // The closing true of the argument lets it repeat. Each word is stored unsplit, so "a.dat@300"
  // stays one string, and the request's reader has to separate the temperature. The lower bounds
  // below differ on purpose of meaning: --mc takes 0 for no synthetic series, while --threads
  // starts at 1, so the 0 that stands for every core is reached only by leaving the option out.
  options
      .argument(
          "SPECTRUM[@KELVIN]",
          "measured spectra in any form --exp reads; the temperature is the one\n"
          "the data records, or the one after \"@\"",
          [&s](const std::string& word) { s.spectra.push_back(word); }, true)
      .value("--spin", "FILE", "spin-system file, as the window reads it", storeText(s.spin))
      .value("--list", "FILE", "more spectra, a line \"PATH [KELVIN]\" each, paths relative to FILE",
             storeText(s.list))
      .flag("--ppm", "two-column text gives ppm (default: Hz)", [&s] { s.ppm = true; })
      .value("--from", "PPM", "fit only the points between this shift", numberOption(s.fromPpm))
      .value("--to", "PPM", "and this one (either may be the larger)", numberOption(s.toPpm))
      .value("--free", "LIST",
             "also fit, per spectrum: shift, width, phase; shared: drift (each\n"
             "site's shift linear in T); comma-separated",
             nameListOption({"shift", "width", "phase", "drift"},
                            [&s](const std::string& name) {
                              // The first three freedoms add parameters for each spectrum, drift
                              // adds parameters shared by the series. The flags are independent,
                              // so any combination and repeated names are accepted.
                              if (name == "shift") s.free.shift = true;
                              if (name == "width") s.free.width = true;
                              if (name == "phase") s.free.phase = true;
                              if (name == "drift") s.free.drift = true;
                            }))
      .value("--shifts-at", "K",
             "the spin-system file's shifts hold at K kelvin (default: the series'\n"
             "lowest temperature, where resolved lines are read)",
             positiveNumberOption(s.shiftsAt))
      .value("--mc", "N", "add Monte-Carlo errors from N synthetic series",
             wholeNumberOption(s.monteCarlo, 0))
      .value("--seed", "N", "the Monte-Carlo noise's seed (default: 1)", wholeNumberOption(s.seed, 0))
      .value("--threads", "N", "use at most N threads (default: every core)", wholeNumberOption(s.threads, 1))
      .flag("--json", "print the report as one JSON object", [&s] { s.json = true; })
      .flag("--strict", "exit with status 3 when the fit reports a warning", [&s] { s.strict = true; })
      .value("--out", "FILE", "write every spectrum's frequency, measured, fitted and residual",
             storeText(s.out));
#ifdef VORLAMM_FIT_PLOT
  // --plot stores plain text here, not a picture file name: pictureFileOption would refuse a
  // prefix such as "run1" for lacking .png or .svg. The format comes from --svg instead.
  options.value("--plot", "PREFIX", "draw PREFIX-fits.png and PREFIX-eyring.png", storeText(s.plot))
      .flag("--svg", "draw the pictures as SVG files instead", [&s] { s.svg = true; });
#endif
  // Rules that span several options come last. The check handler reads s when it is called, not
  // now, so it sees the values the other handlers have stored.
  options
      .value("--max-iterations", "N", "stop each minimiser after N iterations (default: 100)",
             wholeNumberOption(s.maxIterations, 1))
      .require("--spin")
      .together("--from", "--to")
      .check([&s] {
        // require can demand one given option but not one of two, hence this test. Words and a
        // list may also be given together.
        if (s.spectra.empty() && s.list.empty())
          throw UsageError("name the spectra: SPECTRUM[@KELVIN]... or --list FILE");
        // An empty prefix counts as no --plot. In a build without VORLAMM_FIT_PLOT neither option
        // exists, so svg stays false and plot stays empty, and this test and the next one pass.
        if (s.svg && s.plot.empty()) throw UsageError("--svg goes with --plot");
        // The pictures module is loaded when asked for; a build may have none to load.
        if (!s.plot.empty() && !fitPicturesAvailable())
          throw UsageError("--plot: this vorlamm-fit was built without pictures");
      });
}

// The command line of vorlamm-fit: its commands, whose options fill the requests.
void describeCommands(CommandLine& commandLine, RateRequest& rate, EyringRequest& eyring,
                      SeriesRequest& series) {
  // The first text would describe the program ahead of the options; it is empty because each
  // command brings its own description. The second text closes the usage.
  commandLine.describe(
      "",
      "Numbers use \".\" as the decimal separator. Exit status: 0 on success; 1 on an error\n"
      "or when the rate fit does not converge (the best point found is still reported);\n"
      "2 for a usage error; 3 when series --strict reports a warning.");
  // command adds a command and returns its option table, which describeRate fills. Options belong
  // to that table alone, so --exp is unknown to the other two commands.
  describeRate(
      commandLine.command("rate",
                          "fits the exchange rate (the 1->2 rate, all coefficients scaled by it) of the\n"
                          "spin-system file to a measured spectrum, with an intensity scale and a baseline."),
      rate);
  describeEyring(
      commandLine.command("eyring",
                          "fits ln(k/T) against 1/T for the lines of TABLE (kelvin, s^-1) and reports\n"
                          "the enthalpy, entropy and free energy (298.15 K) of activation."),
      eyring);
  describeSeries(
      commandLine.command("series",
                          "fits the activation parameters to a whole temperature series of spectra at\n"
                          "once, with scale and baseline per spectrum, and reports their errors."),
      series);
}

// Loads the commands module once; null with `reason` set when it cannot be loaded.
const FitCommandEntries* commandEntries(std::string& reason) {
  using EntryTable = const FitCommandEntries* (*)();
  // The loader hands back an untyped address, or null with the cause in reason.
  void* entry = loadModuleEntry(VORLAMM_FIT_COMMANDS_MODULE, VORLAMM_FIT_COMMANDS_ENTRY, reason);
  // The null test must come first, since the address is called as a function. Nothing checks the
  // cast: the module's entry must have exactly the type EntryTable, so a change of its signature
  // has to be made on both sides.
  return entry == nullptr ? nullptr : reinterpret_cast<EntryTable>(entry)();
}

}  // namespace

// Parses first and loads second, so help, the version and usage errors are answered without the
// commands module.
int main(int argc, char** argv) {
  // Comes before any other work, so that option values are converted and the fits started in the
  // same float mode.
  enterFloatMode();
  // Declared before commandLine, whose handlers keep references into it. It holds the requests of
  // all three commands.
  FitRequests requests;
  CommandLine commandLine("vorlamm-fit");
  describeCommands(commandLine, requests.rate, requests.eyring, requests.series);
  // A returned status means the run is over: 0 after help or the version, 2 after a usage error.
  // An empty one means the request is filled and the work can start.
  if (const std::optional<int> status = commandLine.run(argc, argv, std::cout, std::cerr)) return *status;
  // All three requests exist whichever command was typed, so the name has to travel with them to
  // tell which one was filled.
  requests.command = commandLine.chosenCommand();

  std::string reason;
  const FitCommandEntries* commands = commandEntries(reason);
  // reason has a meaning only in this branch.
  if (commands == nullptr) {
    std::cerr << "vorlamm-fit: the fits are in " << VORLAMM_FIT_COMMANDS_MODULE
              << ", which cannot be loaded: " << reason << "\n";
    return kExitFailed;
  }
  // The module's status becomes that of the process, and the module writes to the streams it is
  // handed.
  return commands->run(requests, std::cout, std::cerr);
}
