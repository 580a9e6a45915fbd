#include "view/view_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "files/number_syntax.h"

namespace vorlamm {

namespace {

constexpr int kMaxPictureSide = 20000;

bool endsWithNoCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

std::optional<int> parseSide(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxPictureSide) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

ViewOptions parseViewOptions(const std::vector<std::string>& arguments) {
  ViewOptions options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || !argument.starts_with("--")) {
      options.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name value" or "--name=value".
    std::string name = argument;
    std::optional<std::string> value;
    if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }

    if (name == "--help" || name == "--ppm" || name == "--stack") {
      if (value) throw ViewUsageError("option '" + name + "' takes no value");
      if (name == "--help") options.help = true;
      if (name == "--ppm") options.ppm = true;
      if (name == "--stack") options.stack = true;
      continue;
    }
    if (name != "--mhz" && name != "--size" && name != "--export") {
      throw ViewUsageError("unknown option '" + argument + "'");
    }
    if (!value) {
      if (i + 1 >= arguments.size()) throw ViewUsageError("option '" + name + "' needs a value");
      value = arguments[++i];
    }

    if (name == "--mhz") {
      const ParsedReal parsed = parseFileReal(*value);
      if (parsed.status != RealStatus::Ok || !(parsed.value > 0)) {
        throw ViewUsageError("--mhz takes a positive number, not '" + *value + "'");
      }
      options.mhz = parsed.value;
    } else if (name == "--size") {
      const std::size_t x = value->find('x');
      const std::optional<int> width = x == std::string::npos ? std::nullopt : parseSide(std::string_view(*value).substr(0, x));
      const std::optional<int> height = x == std::string::npos ? std::nullopt : parseSide(std::string_view(*value).substr(x + 1));
      if (!width || !height) {
        throw ViewUsageError("--size takes WIDTHxHEIGHT in pixels (1 to " + std::to_string(kMaxPictureSide) + "), not '" + *value + "'");
      }
      options.width = *width;
      options.height = *height;
    } else {
      if (!endsWithNoCase(*value, ".png") && !endsWithNoCase(*value, ".svg")) {
        throw ViewUsageError("--export takes a file name ending in .png or .svg, not '" + *value + "'");
      }
      options.exportPath = *value;
    }
  }
  if (!options.help && !options.exportPath.empty() && options.files.empty()) {
    throw ViewUsageError("--export needs at least one file to draw");
  }
  return options;
}

std::string viewUsage() {
  return "Usage: vorlamm-view [--mhz MHZ] [--ppm] [--stack] [--size WxH] [--export FILE.png|FILE.svg] FILE...\n"
         "\n"
         "Draws spectra: the XY data and spc files that Vorlamm and vorlamm-calc write, and\n"
         "measured spectra as two-column text (frequency and value, separated by blanks, tabs\n"
         "or commas; lines starting with # or ; are comments). The window follows every file\n"
         "it shows and redraws it when it is rewritten.\n"
         "\n"
         "  --mhz MHZ       spectrometer frequency of the files that give none (XY data,\n"
         "                  measured text), so that their axis is in ppm\n"
         "  --ppm           the first column of measured text is in ppm (otherwise Hz)\n"
         "  --stack         offset the spectra vertically, the first file on top\n"
         "  --size WxH      size of an exported picture in pixels (default: 1200x800)\n"
         "  --export FILE   write the picture to FILE (.png or .svg) without a window, and exit\n"
         "  --help          show this text\n"
         "\n"
         "In the window: drag a rectangle to zoom, turn the wheel to zoom the frequency range,\n"
         "double-click to see everything again. Files can be dropped on the window or opened\n"
         "from the File menu; File > Export writes the picture as it is shown.\n"
         "Exit status: 0 on success; 1 when a file cannot be read or the picture cannot be\n"
         "written with --export; 2 for a usage error.\n";
}

}  // namespace vorlamm
