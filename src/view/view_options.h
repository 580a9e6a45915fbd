#pragma once
// The command line of vorlamm-view. It follows the rules and wording of the other programs
// (cli/command_line.h, CLI11) rather than QCommandLineParser's, so that one mistake reads
// the same in every program, and it shares their picture options.

#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "command_line/picture_options.h"

namespace vorlamm {

struct ViewOptions {
  std::optional<double> mhz;               // spectrometer frequency of the files that give none
  bool measuredInPpm = false;              // the first column of measured text is in ppm
  bool stack = false;                      // offset the spectra vertically
  PictureSize size = kDefaultPictureSize;  // of an exported picture
  std::string exportPath;                  // empty: show the window
  std::string spinFile;                    // spin system to open in the model panel; empty: none
  std::optional<double> rate;              // the model panel's rate in s^-1, with spinFile
  std::vector<std::string> files;
};

// Describes vorlamm-view's command line in `commandLine`; its parse fills `options`.
void describeViewOptions(CommandLine& commandLine, ViewOptions& options);

// Parses the arguments after the program's name (--help and --version aside) and returns
// the options they give. Throws UsageError.
ViewOptions parseViewOptions(const std::vector<std::string>& arguments);

}  // namespace vorlamm
