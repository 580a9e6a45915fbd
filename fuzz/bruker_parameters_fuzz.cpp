// Fuzz target: a Bruker parameter file's text, read as procs and as acqus. Every parameter
// the reader asks for is read; a DataFileError is an expected outcome. As procs, the text
// is decoded with a 1r of the size its SI asks for (up to 4096 points, all zero); as
// acqus, beside a procs of four points.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "printable_message.h"
#include "spectra/bruker_parameters.h"
#include "spectra/bruker_reader.h"

namespace {

const char* const kNames[] = {"SI",      "SF",    "SW_p", "OFFSET", "NC_proc",
                              "BYTORDP", "DTYPP", "TE",   "NUC1",   "AXNUC"};

void readEach(const vorlamm::BrukerParameters& parameters) {
  for (const char* name : kNames) {
    // A missing parameter's error is tested elsewhere; skipping it keeps the runs fast.
    if (!parameters.has(name)) continue;
    try {
      (void)parameters.real(name);
    } catch (const vorlamm::DataFileError& error) {
      requirePrintableMessage(error);
    }
    try {
      (void)parameters.integer(name);
    } catch (const vorlamm::DataFileError& error) {
      requirePrintableMessage(error);
    }
    (void)parameters.text(name);
  }
}

void decode(const vorlamm::BrukerProcessedFiles& files) {
  try {
    const vorlamm::Spectrum spectrum = vorlamm::decodeBrukerProcessed(files);
    if (spectrum.x.size() != spectrum.y.size() || spectrum.x.empty()) std::abort();
  } catch (const vorlamm::DataFileError& error) {
    requirePrintableMessage(error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const vorlamm::BrukerParameters parameters(text, "procs");
    readEach(parameters);

    vorlamm::BrukerProcessedFiles asProcs;
    asProcs.procs = text;
    asProcs.procsPath = "procs";
    asProcs.dataPath = "1r";
    std::int64_t points = 4;
    if (parameters.has("SI")) {
      try {
        points = parameters.integer("SI");
      } catch (const vorlamm::DataFileError& error) {
        requirePrintableMessage(error);
      }
    }
    const bool doubles = parameters.text("DTYPP") == "2";
    if (points > 0 && points <= 4096)
      asProcs.data.assign(static_cast<std::size_t>(points) * (doubles ? 8 : 4), '\0');
    decode(asProcs);
  } catch (const vorlamm::DataFileError& error) {
    requirePrintableMessage(error);
  }

  vorlamm::BrukerProcessedFiles asAcqus;
  asAcqus.procs = "##$BYTORDP= 0\n##$NC_proc= 0\n##$OFFSET= 1\n##$SF= 1\n##$SI= 4\n##$SW_p= 1\n";
  asAcqus.procsPath = "procs";
  asAcqus.data.assign(16, '\x01');
  asAcqus.dataPath = "1r";
  asAcqus.acqus = text;
  asAcqus.acqusPath = "acqus";
  asAcqus.title = text;
  decode(asAcqus);
  return 0;
}
