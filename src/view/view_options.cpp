/*
 * Turns the viewer's command-line arguments into a ViewOptions. parseViewOptions creates the
 * options and a CommandLine, lets describeViewOptions register the help text and one handler for
 * each option, and then parses. The handlers write straight into the options through references,
 * so that object has to live at least until the parse is over. A rule about a single value is
 * tested in that value's handler, while rules that join several options stand together in the
 * check at the end.
 */
#include "view/view_options.h"

#include <cmath>

#include "command_line/option_values.h"
#include "files/number_syntax.h"
#include "view/spectrum_export.h"

namespace vorlamm {

void describeViewOptions(CommandLine& commandLine, ViewOptions& options) {
  commandLine.describe(
      "Draws spectra, opened by their content: Bruker experiment folders (<expno>), their\n"
      "processed-data folders (pdata/<procno>) or 1r files; JCAMP-DX files (.jdx, .dx,\n"
      ".jcamp); the XY data and spc files that Vorlamm and vorlamm-calc write; and measured\n"
      "spectra as two-column text (frequency and value, separated by blanks, tabs or commas;\n"
      "lines starting with # or ; are comments). The window follows every file it shows\n"
      "(the 1r of a Bruker spectrum) and redraws it when it is rewritten.",
      "In the window: drag a rectangle to zoom, turn the wheel to zoom the frequency range,\n"
      "double-click to see everything again. Files can be dropped on the window or opened\n"
      "from the File menu; File > Export writes the picture as it is shown, or the spectra\n"
      "as JCAMP-DX or CSV.\n"
      "Exit status: 0 on success; 1 when a file cannot be read or the picture cannot be\n"
      "written with --export; 2 for a usage error.");
  // Built from the constant that ViewOptions::size starts with, so the default named in the help
  // cannot drift from the one in use.
  const std::string defaultSize =
      std::to_string(kDefaultPictureSize.width) + "x" + std::to_string(kDefaultPictureSize.height);
  commandLine.options()
      .value("--mhz", "MHZ",
             "spectrometer frequency of the files that give none (XY data,\n"
             "measured text), so that their axis is in ppm",
             positiveNumberOption(options.mhz))
      .flag("--ppm", "the first column of measured text is in ppm (otherwise Hz)",
            [&options] { options.measuredInPpm = true; })
      .flag("--stack", "offset the spectra vertically, the first file on top",
            [&options] { options.stack = true; })
      .value("--size", "WxH", "size of an exported picture in pixels (default: " + defaultSize + ")",
             pictureSizeOption(options.size))
      .value("--export", "FILE",
             "write the picture (.png, .svg) or the spectra (.jdx JCAMP-DX,\n"
             ".csv points; one file a spectrum, NAME-<n>.EXT) to FILE without a\n"
             "window, and exit",
             [&options](const std::string& value) {
               // The viewer alone writes spectra as data; the other programs draw pictures.
               if (!pictureFormatOf(value) && !spectrumExportFormatOf(value)) {
                 // Reached only when neither lookup knows the ending; exportPath is then left as
                 // it was.
                 throw OptionValueError("a file name ending in .png, .svg, .jdx or .csv");
               }
               options.exportPath = value;
             })
      .value("--spin", "FILE",
             "open the spin system FILE in the model panel, which draws its\nmodel spectrum over the spectra; "
             "a FILE ending in .toml is a\ncoupled system, shown read-only",
             [&options](const std::string& value) { options.spinFile = value; })
      .value("--rate", "K", "the model panel's rate in s^-1 (with --spin)",
             [&options](const std::string& value) {
               const ParsedReal parsed = parseFileReal(value);
               // A rate of 0 passes and -0.5 does not. NaN fails every comparison, so the negated
               // >= refuses it as well, and isfinite refuses infinity.
               if (parsed.status != RealStatus::Ok || !(parsed.value >= 0) || !std::isfinite(parsed.value)) {
                 throw OptionValueError("a rate of 0 or more");
               }
               options.rate = parsed.value;
             })
      .argument(
          "FILE", "spectra to show; after \"--\", also names that start with \"-\"",
          [&options](const std::string& file) { options.files.push_back(file); }, true)
      .check([&options] {
        // An empty exportPath means that the window opens, and a window may start without files.
        if (!options.exportPath.empty() && options.files.empty()) {
          throw UsageError("option '--export' needs at least one file to draw");
        }
        // The model panel lives in the window; an export draws the spectra alone.
        if (!options.spinFile.empty() && !options.exportPath.empty()) {
          throw UsageError("option '--spin' opens the window and does not go with '--export'");
        }
        // Tests whether a rate was given, not its value: "--rate 0" without --spin is refused too,
        // which a plain double starting at 0 could not tell from no rate.
        if (options.rate && options.spinFile.empty()) throw UsageError("option '--rate' needs '--spin'");
      });
}

ViewOptions parseViewOptions(const std::vector<std::string>& arguments) {
  ViewOptions options;
  CommandLine commandLine("vorlamm-view");
  describeViewOptions(commandLine, options);
  // The handlers refer to the local options, so the parse has to finish before they are returned.
  commandLine.parse(arguments);
  return options;
}

}  // namespace vorlamm
