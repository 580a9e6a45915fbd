#include "output_file.h"

#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/float_env.h"
#include "number_format.h"

namespace vorlamm {

namespace {

// Throws unless the run handed over a value for every point it reports.
void requireValues(const RunOutput& output) {
  const auto count = static_cast<std::size_t>(output.points > 0 ? output.points : 0);
  if (output.nyu.size() < count || output.Spect.size() < count) {
    throw InternalError("output file: fewer spectrum values than points");
  }
}

// One line per point: the frequency in Hz (width 15, 7 decimals), a blank, the spectrum
// value (width 7, 3 decimals). Nothing else.
void writeXyLines(TextWriter& file, const RunOutput& output) {
  std::string line;
  for (std::int32_t p = 0; p < output.points; ++p) {
    line.clear();
    appendFixed(line, output.nyu[static_cast<std::size_t>(p)], 15, 7);
    line += ' ';
    appendFixed(line, output.Spect[static_cast<std::size_t>(p)], 7, 3);
    file.writeLine(line);
  }
}

// Point count, axis line, scale line, value line, Conditions trailer. Quotients and
// differences stay in the extended format and are written from that value. Each
// operation that can fail is checked at once: a failure leaves the lines written before
// it, and nothing of its own line, since the value line can only fail at its first value.
void writeSpcLines(TextWriter& file, const RunOutput& output) {
  std::string line;
  appendInteger(line, output.points);
  file.writeLine(line);

  // The axis line: all four numbers before the first is written. points - 1 is taken in
  // 64 bits, so that the smallest 32-bit count cannot overflow.
  const long double Larmour = output.Larmour;
  const long double nyu1 = output.nyu1;
  const long double nyu2 = output.nyu2;
  const long double intervals = static_cast<long double>(static_cast<std::int64_t>(output.points) - 1);
  clearFloatErrors();
  const long double upperPpm = nyu1 / Larmour;
  checkFloatAfter(upperPpm);
  const long double downwardSpan = nyu2 - nyu1;
  checkFloatAfter(downwardSpan);
  const long double ppmDivisor = intervals * Larmour;
  checkFloatAfter(ppmDivisor);
  const long double stepPpm = downwardSpan / ppmDivisor;
  checkFloatAfter(stepPpm);
  const long double upwardSpan = nyu1 - nyu2;
  checkFloatAfter(upwardSpan);
  const long double stepHz = upwardSpan / intervals;
  checkFloatAfter(stepHz);
  line.clear();
  appendScientific(line, upperPpm);
  line += ' ';
  appendScientific(line, stepPpm);
  line += ' ';
  appendScientific(line, nyu2);
  line += ' ';
  appendScientific(line, stepHz);
  file.writeLine(line);

  // The scale line. The values below are divided by it alone; MinSpec is not subtracted.
  clearFloatErrors();
  const long double scale = static_cast<long double>(output.MaxSpec) - output.MinSpec;
  checkFloatAfter(scale);
  line.clear();
  appendScientific(line, scale);
  line += " 0.0";
  file.writeLine(line);

  // The value line, from the highest point down, each value computed just before it is
  // written. Without points the first quotient is still that of the empty spectrum store,
  // 0 over the scale, so that equal extremes (which every empty spectrum has) stop the
  // file here as they do for any other count.
  if (output.points <= 0 && scale == 0) throw FloatError(FloatFault::InvalidOperation);
  for (std::int32_t p = output.points; p >= 1; --p) {
    clearFloatErrors();
    const long double value = output.Spect[static_cast<std::size_t>(p - 1)] / scale;
    checkFloatAfter(value);
    line.clear();
    if (p != output.points) line += ' ';
    appendScientific(line, value);
    file.write(line);
  }
  file.writeLine("");

  file.writeLine("//////////////////");
  file.writeLine("/// Conditions ///");
  file.writeLine("//////////////////");
  file.writeLine("Spin file = " + output.fields.inFile);
  file.writeLine("Freq. Start/ppm = " + output.fields.start);
  file.writeLine("Freq. Last/ppm = " + output.fields.last);
  line = "Larmour/MHz = ";
  appendScientific(line, Larmour);
  file.writeLine(line);
  line = "Site # = ";
  appendInteger(line, output.N);
  file.writeLine(line);
  file.writeLine("Rate/Hz = " + output.fields.rate);
  file.writeLine("Calc. Point = " + output.fields.point);
}

}  // namespace

void writeOutputLines(TextWriter& file, const RunOutput& output) {
  requireValues(output);
  if (output.fields.outStyle == kStyleXy) {
    writeXyLines(file, output);
  } else {
    writeSpcLines(file, output);
  }
}

}  // namespace vorlamm
