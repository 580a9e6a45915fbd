/*
 * Resolves a path to its data source, then hands it to the matching reader. locateSpectrum chooses
 * from names and folder entries alone; openSpectrum acts on that choice and, for a plain file,
 * looks at the text to pick the parser. isSpectrumPath runs the same lookup and turns its errors
 * into false.
 */
#include "spectra/spectrum_source.h"

#include "base/errors.h"
#include "files/regular_file.h"
#include "files/system_files.h"
#include "spectra/bruker_reader.h"
#include "spectra/jcamp_reader.h"
#include "spectra/spectrum_paths.h"
#include "spectra/spectrum_reader.h"

namespace vorlamm {

namespace {

SpectrumSource processedSource(const std::string& folder) {
  const std::string data = joinedPath(folder, "1r");
  // A 2rr matters only when 1r is absent, so a folder with both gives its 1r.
  if (!isRegularFilePath(data) && isRegularFilePath(joinedPath(folder, "2rr"))) {
    throw DataFileError(folder, 0, "holds a 2D spectrum (2rr); only 1D spectra (1r) can be read");
  }
  return {SpectrumSourceKind::BrukerProcessed, folder, data};
}

}  // namespace

SpectrumSource locateSpectrum(const std::string& path) {
  if (isFolderPath(path)) {
    if (isRegularFilePath(joinedPath(path, "procs")) || isRegularFilePath(joinedPath(path, "1r"))) {
      return processedSource(path);
    }
    const std::string pdata = joinedPath(path, "pdata");
    if (isFolderPath(pdata)) {
      const std::string first = joinedPath(pdata, "1");
      if (!isFolderPath(first))
        throw DataFileError(path, 0, "the experiment has no processed spectrum in pdata/1");
      return processedSource(first);
    }
    throw DataFileError(path, 0,
                        "is neither a Bruker experiment folder (with pdata/) nor a processed-data folder "
                        "(with procs and 1r)");
  }
  const std::filesystem::path file = filesystemPath(path);
  if (file.filename() == "1r") {
    const std::string folder = utf8Path(file.parent_path());
    // A bare "1r" has an empty parent, which becomes ".".
    return {SpectrumSourceKind::BrukerProcessed, folder.empty() ? "." : folder, path};
  }
  return {SpectrumSourceKind::File, "", path};
}

Spectrum openSpectrum(const std::string& path, bool measuredInPpm) {
  const SpectrumSource source = locateSpectrum(path);
  if (source.kind == SpectrumSourceKind::BrukerProcessed) return readBrukerProcessed(source.processedFolder);
  const std::string text = readDataFile(path);
  // Tested first because parseSpectrum has no JCAMP-DX case and would take such text for measured
  // columns.
  if (looksLikeJcamp(text)) return parseJcamp(text, path);
  return parseSpectrum(text, path, measuredInPpm);
}

bool isSpectrumPath(const std::string& path) noexcept {
  try {
    const SpectrumSource source = locateSpectrum(path);
    // locateSpectrum gives a File source even for a path that does not exist, so that kind still
    // needs the file test.
    return source.kind == SpectrumSourceKind::BrukerProcessed || isRegularFilePath(path);
  } catch (...) {
    return false;
  }
}

}  // namespace vorlamm
