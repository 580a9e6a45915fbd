/*
 * Builds a spectrum from a file of binary points and the parameter texts that describe them. The
 * reading function derives the paths from the folder, loads the files into memory and passes them
 * to the decoder, which opens no files itself. The decoder settles the point count, the stored
 * form, the scaling and the axis, then demands that the data have exactly the matching size, and
 * converts the points after that. The conversion loop has no bounds check of its own and relies on
 * this order.
 */
#include "spectra/bruker_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/errors.h"
#include "files/number_text.h"
#include "files/regular_file.h"
#include "spectra/bruker_parameters.h"
#include "spectra/spectrum_paths.h"
#include "spectra/text_content.h"
#include "spectra/text_lines.h"

namespace vorlamm {

namespace {

// How the points of 1r are stored.
struct StoredForm {
  std::size_t width = 4;  // bytes a point
  bool doubles = false;   // 64-bit IEEE doubles, else 32-bit two's-complement integers
  bool bigEndian = false;
};

// Returns the unsigned value of `width` bytes in the given byte order.
std::uint64_t storedBits(const unsigned char* bytes, std::size_t width, bool bigEndian) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < width; ++k) {
    // Bytes are taken from the most significant down, so the result does not depend on the
    // machine's own byte order. The little-endian bytes 02 01 00 00 are read as 0, 0, 1, 2 and
    // give 258.
    const std::size_t index = bigEndian ? k : width - 1 - k;
    bits = bits << 8 | bytes[index];
  }
  return bits;
}

double storedValue(const unsigned char* bytes, const StoredForm& form) {
  const std::uint64_t bits = storedBits(bytes, form.width, form.bigEndian);
  if (form.doubles) {
    double value;
    // Copies the bit pattern into a double instead of converting the number; this needs all 64
    // bits, hence a width of 8.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // The cut to 32 bits before the signed cast restores the sign: the bytes FF FF FF FF give -1,
  // not 4294967295.
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
}

// Returns an integer parameter that must take one of two values.
std::int64_t choice(const BrukerParameters& procs, const std::string& name, std::int64_t a, std::int64_t b,
                    const std::string& meaning) {
  const std::int64_t value = procs.integer(name);
  if (value != a && value != b) {
    // The message continues after "is neither", so `meaning` has to be worded as "a nor b".
    throw DataFileError(procs.file(), procs.lineOf(name),
                        "the parameter " + name + "= " + std::to_string(value) + " is neither " + meaning);
  }
  return value;
}

StoredForm storedForm(const BrukerParameters& procs) {
  StoredForm form;
  form.bigEndian = choice(procs, "BYTORDP", 0, 1, "0 (little-endian) nor 1 (big-endian)") == 1;
  if (procs.has("DTYPP")) {
    form.doubles = choice(procs, "DTYPP", 0, 2, "0 (32-bit integers) nor 2 (64-bit doubles)") == 2;
  }
  // Width follows from the data type, so it is set after DTYPP has been read.
  form.width = form.doubles ? 8 : 4;
  return form;
}

std::string typeName(bool doubles) { return doubles ? "64-bit doubles" : "32-bit integers"; }

// The error of a 1r whose size is not SI points of the stored form. A size that SI points
// of the other data type fill means that DTYPP disagrees with the data (a file is never
// cut to exactly that size); a smaller one, a file cut short.
DataFileError sizeMismatch(const BrukerProcessedFiles& files, const BrukerParameters& procs,
                           std::uint64_t points, const StoredForm& form) {
  const std::uint64_t size = files.data.size();
  const std::uint64_t needed = points * form.width;
  const std::string holds = "holds " + std::to_string(size) + " bytes";
  const std::string count = "SI= " + std::to_string(points) + " points";
  // Called for a size that is already known to be wrong. With SI= 1024 and integers expected, 4096
  // bytes are needed: 8192 bytes are exactly what doubles would fill and are reported as a
  // disagreement, 3000 bytes as a truncated file, and 5000 bytes with the two sizes alone.
  if (size == points * (form.doubles ? 4 : 8)) {
    const std::string setting =
        procs.has("DTYPP") ? "DTYPP= " + std::to_string(procs.integer("DTYPP")) : "no DTYPP";
    return DataFileError(files.dataPath, 0,
                         holds + ", as " + count + " of " + typeName(!form.doubles) + " do, but procs says " +
                             typeName(form.doubles) + " (" + setting + "), which need " +
                             std::to_string(needed) + " bytes");
  }
  return DataFileError(files.dataPath, 0,
                       holds + ", but " + count + " of " + std::to_string(form.width) + " bytes need " +
                           std::to_string(needed) + (size < needed ? " (the file is truncated)" : ""));
}

// A real parameter that must be positive, or finite when `positive` is false.
double checkedReal(const BrukerParameters& parameters, const std::string& name, bool positive) {
  const double value = parameters.real(name);
  // Zero is refused along with negative values: SF is a divisor of the ppm step, and a width of
  // zero would put every point at the same place.
  if (positive && !(value > 0)) {
    throw DataFileError(parameters.file(), parameters.lineOf(name),
                        "the parameter " + name + "= " + shortestReal(value) + " is not positive");
  }
  return value;
}

// The title file's lines without blanks at their ends, empty lines left out.
std::string titleText(const std::string& text) {
  std::string title;
  for (const TextLine& line : splitTextLines(text)) {
    const std::string_view trimmed = trimBlanks(line.text);
    if (trimmed.empty()) continue;
    // The line break is added before a line and not after it, so the title never ends in one: "a",
    // an empty line and " b " give "a" and "b" with one break between.
    if (!title.empty()) title += '\n';
    title += trimmed;
  }
  return title;
}

std::string nucleusText(const std::optional<std::string>& value) {
  // An unset parameter, an empty one and "off" all count as no nucleus.
  if (!value || value->empty() || *value == "off") return "";
  return *value;
}

}  // namespace

Spectrum decodeBrukerProcessed(const BrukerProcessedFiles& files) {
  requireText(files.procs, files.procsPath);
  if (files.acqus) requireText(*files.acqus, files.acqusPath);
  const BrukerParameters procs(files.procs, files.procsPath);
  const std::int64_t points = procs.integer("SI");
  // Tested while still signed, since a negative count would turn into a huge one in the unsigned
  // casts below. The upper bound keeps the byte count at 2^34 or less, far from overflow.
  if (points < 1 || points > (std::int64_t{1} << 31)) {
    throw DataFileError(procs.file(), procs.lineOf("SI"),
                        "the parameter SI= " + std::to_string(points) + " is no point count");
  }
  const StoredForm form = storedForm(procs);
  // Integers cannot be scaled without NC_proc, so for them a missing one is an error. Doubles may
  // lack it and are then taken as they are, but a value that is present applies to them too.
  const std::int64_t scaleExponent = procs.has("NC_proc") || !form.doubles ? procs.integer("NC_proc") : 0;
  // The range also makes the later cast to int lossless.
  if (scaleExponent < -1000 || scaleExponent > 1000) {
    throw DataFileError(procs.file(), procs.lineOf("NC_proc"),
                        "the parameter NC_proc= " + std::to_string(scaleExponent) + " is out of range");
  }
  const double offsetPpm = checkedReal(procs, "OFFSET", false);
  const double widthHz = checkedReal(procs, "SW_p", true);
  const double mhz = checkedReal(procs, "SF", true);

  if (files.data.size() != static_cast<std::uint64_t>(points) * form.width) {
    throw sizeMismatch(files, procs, static_cast<std::uint64_t>(points), form);
  }

  Spectrum spectrum;
  spectrum.name = files.name;
  spectrum.unit = FrequencyUnit::Ppm;
  spectrum.mhz = mhz;
  spectrum.x.reserve(static_cast<std::size_t>(points));
  spectrum.y.reserve(static_cast<std::size_t>(points));
  // The step divides by the number of points, not by the gaps between them. A width of 8000 Hz at
  // 400 MHz is 20 ppm; with 4 points and an offset of 15 the step is 5 and the points lie at 15,
  // 10, 5 and 0, one step short of the full width.
  const long double ppmStep = static_cast<long double>(widthHz) / mhz / static_cast<long double>(points);
  const auto* bytes = reinterpret_cast<const unsigned char*>(files.data.data());
  for (std::int64_t i = 0; i < points; ++i) {
    // ldexp multiplies by a power of two: a stored 12 with NC_proc= -2 becomes 3. A large exponent
    // can push the result to infinity, which the next test catches together with stored infinities
    // and NaNs.
    const double value = std::ldexp(storedValue(bytes + static_cast<std::size_t>(i) * form.width, form),
                                    static_cast<int>(scaleExponent));
    if (!std::isfinite(value)) {
      throw DataFileError(files.dataPath, 0, "point " + std::to_string(i + 1) + " is no finite number");
    }
    // Each position is computed from its index instead of adding the step repeatedly, so rounding
    // errors do not build up along the axis.
    spectrum.x.push_back(static_cast<double>(offsetPpm - static_cast<long double>(i) * ppmStep));
    spectrum.y.push_back(value);
  }

  if (files.acqus) {
    const BrukerParameters acqus(*files.acqus, files.acqusPath);
    const std::optional<double> kelvin = acqus.optionalReal("TE");
    // A temperature of zero or below is treated as not given; a TE that is no number still throws.
    if (kelvin && *kelvin > 0) spectrum.temperature = kelvin;
    // When acqus is there but lacks NUC1, the nucleus stays empty; AXNUC is not consulted in that
    // case.
    spectrum.nucleus = nucleusText(acqus.text("NUC1"));
  } else {
    spectrum.nucleus = nucleusText(procs.text("AXNUC"));
  }
  if (files.title) spectrum.title = titleText(*files.title);
  return spectrum;
}

Spectrum readBrukerProcessed(const std::string& processedFolder) {
  const std::filesystem::path folder = normalFolderPath(processedFolder);
  // Two levels up from the processed folder: for data/sample/10/pdata/1 the experiment folder is
  // data/sample/10.
  const std::filesystem::path experiment = folder.parent_path().parent_path();

  BrukerProcessedFiles files;
  const std::string dataset = utf8Path(experiment.parent_path().filename());
  // That path is named "sample/10/pdata/1". Without a dataset folder in the path its slash is left
  // out too, and "pdata" is written literally, whatever the folder in between is called.
  files.name = (dataset.empty() ? "" : dataset + "/") + utf8Path(experiment.filename()) + "/pdata/" +
               utf8Path(folder.filename());
  files.procsPath = joinedPath(processedFolder, "procs");
  files.dataPath = joinedPath(processedFolder, "1r");
  files.acqusPath = utf8Path(experiment / "acqus");
  const std::string titlePath = joinedPath(processedFolder, "title");
  files.procs = readDataFile(files.procsPath);
  files.data = readDataFile(files.dataPath);
  // An optional file that is not there leaves its member unset, which the decoder takes as absent;
  // procs and 1r are read without such a test.
  if (isRegularFilePath(files.acqusPath)) files.acqus = readDataFile(files.acqusPath);
  if (isRegularFilePath(titlePath)) files.title = readDataFile(titlePath);
  return decodeBrukerProcessed(files);
}

}  // namespace vorlamm
