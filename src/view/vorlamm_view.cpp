// vorlamm-view: draws spectra in a window that follows their files, or with --export
// writes the same picture to a PNG or SVG file, or the spectra as JCAMP-DX or CSV,
// without a display.
// Exit status: 0 on success; 1 when a file cannot be read or the picture cannot be
// written with --export; 2 for a usage error.

#include <QApplication>
#include <QStringList>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "plot/picture_export.h"
#include "spectra/spectrum_source.h"
#include "view/error_text.h"
#include "view/spectrum_export.h"
#include "view/view_options.h"
#include "view/viewer_window.h"

namespace {

constexpr int kExitFailed = 1;

vorlamm::PlotSettings plotSettings(const vorlamm::ViewOptions& options) {
  vorlamm::PlotSettings settings;
  settings.mhz = options.mhz;
  settings.stack = options.stack;
  return settings;
}

int exportWithoutWindow(const vorlamm::ViewOptions& options) {
  try {
    std::vector<vorlamm::Spectrum> spectra;
    for (const std::string& file : options.files) {
      spectra.push_back(vorlamm::openSpectrum(file, options.measuredInPpm));
    }
    if (vorlamm::spectrumExportFormatOf(options.exportPath)) {
      for (const std::string& notice : vorlamm::exportSpectra(spectra, options.exportPath, options.mhz))
        std::cerr << "vorlamm-view: " << notice << " (--mhz gives one)\n";
      return 0;
    }
    const std::vector<std::string> problems = vorlamm::exportPicture(
        spectra, plotSettings(options), std::nullopt, QString::fromStdString(options.exportPath),
        QSize(options.size.width, options.size.height));
    for (const std::string& problem : problems) std::cerr << "vorlamm-view: " << problem << '\n';
    return problems.empty() ? 0 : kExitFailed;
  } catch (const std::exception& error) {
    std::cerr << "vorlamm-view: "
              << vorlamm::fileErrorReason(QString::fromStdString(options.exportPath), error).toStdString()
              << '\n';
    return kExitFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  vorlamm::ViewOptions options;
  vorlamm::CommandLine commandLine("vorlamm-view");
  vorlamm::describeViewOptions(commandLine, options);
  if (const std::optional<int> status = commandLine.run(argc, argv, std::cout, std::cerr)) return *status;

  // A picture needs no display: the offscreen platform draws it. Standard error carries
  // the program's own messages only, for the scripts that read them.
  if (!options.exportPath.empty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vorlamm::quietenQtMessages();
  }
  QApplication application(argc, argv);
  QApplication::setOrganizationName(
      QStringLiteral("Vorlamm"));  // the viewer's own settings: Vorlamm/vorlamm-view
  if (!options.exportPath.empty()) return exportWithoutWindow(options);

  vorlamm::ViewerWindow window(plotSettings(options), options.measuredInPpm,
                               QSize(options.size.width, options.size.height), vorlamm::desktopDialogs());
  window.show();
  QStringList files;
  for (const std::string& file : options.files) files << QString::fromStdString(file);
  window.addFiles(files);
  // A spin system that cannot be read gets the panel's message; the spectra stay.
  if (!options.spinFile.empty() && window.openSpinSystem(QString::fromStdString(options.spinFile)) &&
      options.rate) {
    window.setRate(*options.rate);
  }
  return application.exec();
}
