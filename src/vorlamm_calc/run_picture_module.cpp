// The picture module of vorlamm-calc: the Qt part of --plot, loaded only when a picture
// is asked for, so that vorlamm-calc itself starts without loading Qt.

#include "vorlamm_calc/run_picture_module.h"

#include <iostream>
#include <optional>

#ifdef VORLAMM_PICTURE_COUPLED
#include "coupled/coupled_file.h"
#endif
#include "coupled/coupled_file_name.h"
#include "files/path_operations.h"
#include "files/spin_system_reader.h"
#include "plot/picture_export.h"
#include "spectra/spectrum_reader.h"

namespace vorlamm {

namespace {

std::string pathInDir(const std::string& Dir, const std::string& name) {
  return Dir + std::string(kPlatformSeparators.folder) + name;
}

// Returns the spectrometer frequency, the second number of the spin-system file or the
// 'mhz' of a coupled system.
std::optional<double> spinSystemFrequency(const std::string& path) {
  try {
    if (isCoupledSystemPath(path)) {
#ifdef VORLAMM_PICTURE_COUPLED
      return readCoupledSystem(path).mhz;
#else
      return std::nullopt;
#endif
    }
    SpinSystemReader reader(path);
    reader.readInteger();
    reader.dropLine();
    const double mhz = reader.readReal();
    if (mhz > 0) return mhz;
  } catch (const std::exception&) {
    // The runs have read it; should it have changed since, the axis stays in Hz.
  }
  return std::nullopt;
}

}  // namespace

}  // namespace vorlamm

extern "C" VORLAMM_PICTURE_EXPORT int vorlamm_draw_run_picture(const char* Dir, const char* inFile,
                                                               const char* const* outFiles, int count,
                                                               int stack, const char* picture) {
  using namespace vorlamm;
  try {
    std::vector<Spectrum> spectra;
    for (int i = 0; i < count; ++i) spectra.push_back(readSpectrumFile(pathInDir(Dir, outFiles[i]), false));
    PlotSettings settings;
    settings.mhz = spinSystemFrequency(pathInDir(Dir, inFile));
    settings.stack = stack;

    exportPictureWithoutWindow("vorlamm-calc", spectra, settings, QString::fromUtf8(picture));
  } catch (const std::exception& error) {
    std::cerr << "vorlamm-calc: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
