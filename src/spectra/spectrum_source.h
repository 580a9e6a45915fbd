#pragma once
// The one way to open a spectrum: by what the path holds, not by its name.
//   a folder with pdata/        a Bruker experiment <expno>: its pdata/1
//   a folder with procs or 1r   a Bruker processed-data folder pdata/<procno>
//   a file named 1r             its folder's procs, and ../../acqus for the experiment
//   a file whose first visible characters are "##"   JCAMP-DX (.jdx, .dx, .jcamp or any name)
//   any other file              our XY data and spc files, measured two-column text
// Every reader raises DataFileError ("FILE:LINE: reason" or "FILE: reason"); a file that is
// not text (a Bruker fid, ser or 2rr given by itself) is refused before it is parsed, with
// the folder or 1r to open when it lies in a Bruker experiment (text_content.h).

#include <string>

#include "spectra/spectrum.h"

namespace vorlamm {

// Where a spectrum comes from.
enum class SpectrumSourceKind { BrukerProcessed, File };

struct SpectrumSource {
  SpectrumSourceKind kind = SpectrumSourceKind::File;
  std::string processedFolder;  // the pdata/<procno> folder of a Bruker spectrum
  std::string dataFile;         // the file whose rewrite changes the spectrum: 1r, or the file itself
};

// Finds where the spectrum a path names comes from, looking only at names in folders: a
// folder that is neither kind of Bruker folder, an experiment without pdata/1, or a
// processed folder with 2D data (2rr) and no 1r is a DataFileError naming the folder.
SpectrumSource locateSpectrum(const std::string& path);

// Opens the spectrum a path names. `measuredInPpm` says that the first column of
// two-column text is in ppm; every other format carries its own unit.
Spectrum openSpectrum(const std::string& path, bool measuredInPpm);

// Returns whether the path names something openSpectrum may read: a regular file or a
// Bruker folder. Never throws, so that a viewer can test dropped paths with it.
bool isSpectrumPath(const std::string& path) noexcept;

}  // namespace vorlamm
