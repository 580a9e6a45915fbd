#pragma once
// What the command line of vorlamm-fit asks for, and the table of the commands module that
// carries it out. The program parses its command line without the fitting library and
// loads the module (the fits, Ceres and its linear algebra) only when a command runs, so
// that --help, --version and usage errors start as fast as a program without a solver.

#include <optional>
#include <ostream>
#include <string>

#include "fit/rate_fit.h"
#include "vorlamm_fit/series_command.h"

namespace vorlamm {

// What `vorlamm-fit rate` is asked for.
struct RateRequest {
  std::string spin, exp, out, plot;
  bool measuredInPpm = false;
  bool json = false;
  std::optional<double> fromPpm, toPpm;
  std::optional<double> temperature;
  RateFitOptions options;
};

// What `vorlamm-fit eyring` is asked for.
struct EyringRequest {
  std::string table;
  std::string plot;
  bool json = false;
};

// The command chosen on the command line and the requests its options filled.
struct FitRequests {
  std::string command;  // "rate", "eyring" or "series"
  RateRequest rate;
  EyringRequest eyring;
  SeriesRequest series;
};

// The commands module's table. `run` carries out the chosen command: the report on `out`,
// notices and errors ("vorlamm-fit: ...") on `err`; it returns the exit status. Exceptions
// never cross the module's boundary.
struct FitCommandEntries {
  int (*run)(FitRequests& requests, std::ostream& out, std::ostream& err);
};

}  // namespace vorlamm

// The name the program looks the module's table up by: a function returning
// `const vorlamm::FitCommandEntries*`.
#define VORLAMM_FIT_COMMANDS_ENTRY "vorlamm_fit_commands"
