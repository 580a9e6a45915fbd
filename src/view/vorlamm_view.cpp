// vorlamm-view: draws spectra in a window that follows their files, or with --export
// writes the same picture to a PNG or SVG file without a display.
// Exit status: 0 on success; 1 when a file cannot be read or the picture cannot be
// written with --export; 2 for a usage error.

#include <QApplication>
#include <QStringList>
#include <iostream>
#include <string>
#include <vector>

#include "plot/picture_export.h"
#include "spectra/spectrum_reader.h"
#include "view/view_options.h"
#include "view/viewer_window.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

vorlamm::PlotSettings plotSettings(const vorlamm::ViewOptions& options) {
  vorlamm::PlotSettings settings;
  settings.mhz = options.mhz;
  settings.stack = options.stack;
  return settings;
}

int exportWithoutWindow(const vorlamm::ViewOptions& options) {
  try {
    std::vector<vorlamm::Spectrum> spectra;
    for (const std::string& file : options.files) spectra.push_back(vorlamm::readSpectrumFile(file, options.ppm));
    const std::vector<std::string> problems =
        vorlamm::exportPicture(spectra, plotSettings(options), std::nullopt, QString::fromStdString(options.exportPath),
                               QSize(options.width, options.height));
    for (const std::string& problem : problems) std::cerr << "vorlamm-view: " << problem << '\n';
    return problems.empty() ? 0 : kExitFailed;
  } catch (const std::exception& error) {
    std::cerr << "vorlamm-view: " << error.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  vorlamm::ViewOptions options;
  try {
    options = vorlamm::parseViewOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const vorlamm::ViewUsageError& error) {
    std::cerr << "vorlamm-view: " << error.what() << "\n\n" << vorlamm::viewUsage();
    return kExitUsage;
  }
  if (options.help) {
    std::cout << vorlamm::viewUsage();
    return 0;
  }

  // A picture needs no display: the offscreen platform draws it.
  if (!options.exportPath.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Vorlamm"));  // the viewer's own settings: Vorlamm/vorlamm-view
  if (!options.exportPath.empty()) return exportWithoutWindow(options);

  vorlamm::ViewerWindow window(plotSettings(options), options.ppm, QSize(options.width, options.height),
                               vorlamm::desktopDialogs());
  window.show();
  QStringList files;
  for (const std::string& file : options.files) files << QString::fromStdString(file);
  window.addFiles(files);
  return application.exec();
}
