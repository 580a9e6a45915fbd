#pragma once
// Reading processed 1D spectra as Bruker's TopSpin and XWIN-NMR store them: the folder
// <expno>/pdata/<procno> holds the real points in "1r" and the processing parameters in
// "procs", and <expno>/acqus holds the acquisition parameters.
//
// From procs: SI (points), BYTORDP (0 little-endian, 1 big-endian), DTYPP (0 32-bit
// integers, 2 64-bit IEEE doubles; 0 when absent, as in files older than the parameter),
// NC_proc (each stored value counts value x 2^NC_proc), OFFSET (ppm of the first point),
// SW_p (width in Hz) and SF (MHz); point i lies at OFFSET - i SW_p / (SF SI) ppm. From
// acqus: TE (sample temperature in kelvin) and NUC1 (the observed nucleus; procs' AXNUC
// when there is no acqus). From pdata/<procno>/title: the title.

#include <optional>
#include <string>

#include "spectra/spectrum.h"

namespace vorlamm {

// The files of a processed spectrum in memory, with their paths for errors.
struct BrukerProcessedFiles {
  std::string name;   // the spectrum's name for a legend
  std::string procs;  // text of procs
  std::string procsPath;
  std::string data;  // bytes of 1r
  std::string dataPath;
  std::optional<std::string> acqus;  // text of the experiment's acqus, when there is one
  std::string acqusPath;
  std::optional<std::string> title;  // text of the title file, when there is one
};

// Decodes a processed spectrum: points in ppm from the first to the last stored, SF as
// its spectrometer frequency. A procs or acqus that is not text, a missing or malformed
// parameter (naming procs or acqus, the parameter and its line), a 1r whose size
// disagrees with SI and the data type (a size that fits the other data type is named as
// DTYPP disagreeing with the data), a byte order or data type other than those above, or
// a value that is no finite number is a DataFileError.
Spectrum decodeBrukerProcessed(const BrukerProcessedFiles& files);

// Reads the spectrum of a processed-data folder (<expno>/pdata/<procno>): its procs and
// 1r, and when present its title and the acqus two folders up. Its name is
// "<dataset>/<expno>/pdata/<procno>", as far as the path names those folders.
Spectrum readBrukerProcessed(const std::string& processedFolder);

}  // namespace vorlamm
