#pragma once
// The command line of vorlamm-view.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlamm {

struct ViewOptions {
  std::optional<double> mhz;  // spectrometer frequency of the files that give none
  bool ppm = false;           // the first column of measured text is in ppm
  bool stack = false;
  int width = 1200;  // size of an exported picture
  int height = 800;
  std::string exportPath;  // empty: show the window
  std::vector<std::string> files;
  bool help = false;
};

// A command line that cannot be followed; what() is the one-line reason.
class ViewUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program's name.
ViewOptions parseViewOptions(const std::vector<std::string>& arguments);

// Returns the usage text.
std::string viewUsage();

}  // namespace vorlamm
