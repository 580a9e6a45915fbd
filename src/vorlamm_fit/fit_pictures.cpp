/*
 * Forwards the drawing calls to a picture module that is loaded at the first call and kept for
 * later ones. The module reports failure as false plus a message, which is turned back into an
 * exception on this side. In a build without the module each drawing call throws.
 */
#include "vorlamm_fit/fit_pictures.h"

#include <stdexcept>

#include "command_line/module_loader.h"

namespace vorlamm {

namespace {

#ifdef VORLAMM_PICTURE_MODULE
using EntryTable = const FitPictureEntries* (*)();

// Loads the module once and returns its table; throws with the reason when it cannot.
const FitPictureEntries& pictureEntries() {
  // Initialized once; if the lambda throws, the static stays uninitialized and the next call tries
  // to load again.
  static const FitPictureEntries* entries = [] {
    std::string reason;
    void* entry = loadModuleEntry(VORLAMM_PICTURE_MODULE, VORLAMM_FIT_PICTURES_ENTRY, reason);
    if (entry == nullptr) {
      throw std::runtime_error(std::string("--plot needs ") + VORLAMM_PICTURE_MODULE +
                               ", which cannot be loaded: " + reason);
    }
    // The cast checks nothing: the module's function must have exactly the signature of
    // EntryTable.
    return reinterpret_cast<EntryTable>(entry)();
  }();
  return *entries;
}
#else
const FitPictureEntries& pictureEntries() {
  throw std::runtime_error("--plot: this vorlamm-fit was built without pictures");
}
#endif

void throwUnless(bool written, const std::string& error) {
  if (!written) throw std::runtime_error(error);
}

}  // namespace

void drawFitPicture(const std::string& path, const MeasuredRange& measured, const RateFitResult& fit,
                    double Larmour) {
  std::string error;
  // throwUnless takes the message by reference, so it sees what the call wrote, whatever order the
  // arguments are evaluated in.
  throwUnless(pictureEntries().fitPicture(path, measured, fit, Larmour, error), error);
}

void drawSeriesPictures(const std::string& prefix, bool svg, const std::vector<SeriesSpectrum>& spectra,
                        const SeriesFitResult& fit, double Larmour) {
  std::string error;
  throwUnless(pictureEntries().seriesPictures(prefix, svg, spectra, fit, Larmour, error), error);
}

void drawEyringPicture(const std::string& path, std::span<const EyringPoint> points, const EyringResult& result) {
  std::string error;
  throwUnless(pictureEntries().eyringPicture(path, points, result, error), error);
}

}  // namespace vorlamm
