// Files that are not text: what the first block tells, and the refusal every reader of
// measured spectra gives before parsing, in words, naming the file and, inside a Bruker
// experiment, what to open instead.

#include "spectra/text_content.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "base/errors.h"
#include "spectra/jcamp_reader.h"
#include "spectra/spectrum_reader.h"
#include "spectra/spectrum_source.h"
#include "spectra_fixtures.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

std::string fixture(const std::string& name) { return spectraFixture(name); }

// Bytes from a fixed generator: the same on every platform, NUL bytes replaced by `nul`
// when asked (a NUL byte stays a NUL byte when `nul` is 0).
std::string noise(std::size_t size, char nul = 0) {
  std::mt19937 generator(28);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<char>(generator() & 0xFF);
    bytes.push_back(byte == 0 ? nul : byte);
  }
  return bytes;
}

// Returns the text in UTF-16, each character's high byte (NUL for ASCII) first or last.
std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string bytes;
  for (const char c : ascii) {
    bytes += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  }
  return bytes;
}

bool holdsControlCharacter(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

TEST(TextContent, TellsTextFromWhatIsNot) {
  const std::string columns = "# x y\r\n1200 1\r\n1300 2\r\n";
  std::string longText;
  while (longText.size() < kTextBlockBytes) longText += "1200.5 0.25\n";
  struct Case {
    const char* name;
    std::string bytes;
    TextContent content;
  };
  const Case cases[] = {
      {"empty", "", TextContent::Text},
      {"two columns", columns, TextContent::Text},
      {"Latin-1: a JCAMP-DX temperature in degrees",
       "##TEMPERATURE= 25 \xB0"
       "C\n",
       TextContent::Text},
      {"UTF-8 with its byte-order mark",
       "\xEF\xBB\xBF##TITLE= 25 \xC2\xB0"
       "C\n",
       TextContent::Text},
      {"lines ending in a lone CR, a form feed, tabs", "1\t2\r\f3\t4\r", TextContent::Text},
      {"one stray control character in a page of text", "\x1A" + longText, TextContent::Text},
      {"a NUL byte after the first block", longText + std::string(1, '\0'), TextContent::Text},
      {"a NUL byte in the first block", columns + std::string(1, '\0'), TextContent::NulBytes},
      {"random bytes", noise(kTextBlockBytes), TextContent::NulBytes},
      {"random bytes without NUL", noise(kTextBlockBytes, '\x01'), TextContent::ControlBytes},
      {"escape sequences", "\x1B[1m\x1B[0m", TextContent::ControlBytes},
      {"UTF-16 with its byte-order mark, little-endian", "\xFF\xFE" + utf16(columns, false),
       TextContent::Utf16},
      {"UTF-16 with its byte-order mark, big-endian", "\xFE\xFF" + utf16(columns, true), TextContent::Utf16},
      {"UTF-16 without a byte-order mark", utf16(columns, false), TextContent::Utf16},
      // Small integers of 16 bits have NUL high bytes too, but their low bytes are no text.
      {"16-bit integers", std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8), TextContent::NulBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textContent(c.bytes), c.content);
  }
}

// Expects every reader of a spectrum file to refuse `path` with `message` (separators as
// "/"), a message that names the file and holds no control character.
void expectRefusedByEveryReader(const std::string& path, const std::string& message) {
  EXPECT_EQ(withSlashes(message).rfind(withSlashes(path) + ": ", 0), 0u) << message;
  EXPECT_FALSE(holdsControlCharacter(message)) << message;
  EXPECT_FILE_ERROR(openSpectrum(path, false), message);
  EXPECT_FILE_ERROR(openSpectrum(path, true), message);
  EXPECT_FILE_ERROR(readSpectrumFile(path, false), message);
  EXPECT_FILE_ERROR(readJcampFile(path), message);
}

TEST(TextContent, EveryReaderRefusesWhatIsNotTextInWords) {
  const std::string fidExperiment = fixture("bruker/coffee/99999");
  const std::string twoD = fixture("bruker/coffee/23");
  TempDir dir;
  const std::string random = dir.write("noise.dat", noise(2000));
  const std::string controls = dir.write("controls.dat", noise(2000, '\x01'));
  const std::string bareUtf16 = dir.write("utf16-be.txt", utf16("1200 1\n1300 2\n", true));
  // An experiment not processed yet, one processed only as procno 2, and a processed
  // folder whose imaginary points (1i) are handed in instead of its 1r.
  for (const char* folder : {"raw/10", "raw/11/pdata/2", "raw/12/pdata/1"})
    std::filesystem::create_directories(dir.file(folder));
  dir.write("raw/10/acqus", "##TITLE= Parameter file\n##$TE= 300\n##END=\n");
  const std::string rawFid = dir.write("raw/10/fid", noise(512));
  dir.write("raw/11/acqus", "##TITLE= Parameter file\n##END=\n");
  dir.write("raw/11/pdata/2/1r", "");
  const std::string secondFid = dir.write("raw/11/fid", noise(512));
  dir.write("raw/12/pdata/1/procs", "##TITLE= Parameter file\n##END=\n");
  dir.write("raw/12/pdata/1/1r", "");
  const std::string imaginary = dir.write("raw/12/pdata/1/1i", noise(512));

  const std::string binary = ": is binary data, not text (it holds NUL bytes)";
  const std::string onlyOneD = ": only 1D spectra (1r) can be read";
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"a Bruker fid", fidExperiment + "/fid",
       fidExperiment + "/fid" + binary + "; it lies in the Bruker experiment " + fidExperiment +
           ": open that folder, or its spectrum " + fidExperiment + "/pdata/1/1r"},
      {"a Bruker ser", twoD + "/ser",
       twoD + "/ser" + binary + "; it lies in the Bruker experiment " + twoD + ", whose processed spectrum " +
           twoD + "/pdata/1 is 2D (2rr)" + onlyOneD},
      {"a Bruker 2rr", twoD + "/pdata/1/2rr",
       twoD + "/pdata/1/2rr" + binary + "; it lies in the Bruker processed-data folder " + twoD +
           "/pdata/1, which holds a 2D spectrum (2rr)" + onlyOneD},
      {"random bytes", random,
       random + binary +
           "; spectra are read from text (two columns, XY, spc or JCAMP-DX) and from Bruker experiment "
           "folders"},
      {"random bytes without NUL", controls,
       controls +
           ": is binary data, not text (many of its first bytes are control characters); spectra are read "
           "from text (two columns, XY, spc or JCAMP-DX) and from Bruker experiment folders"},
      {"UTF-16 text with a byte-order mark", fixture("bad/utf16.txt"),
       fixture("bad/utf16.txt") + ": is text in UTF-16, which cannot be read: save it as UTF-8"},
      {"UTF-16 text without one", bareUtf16,
       bareUtf16 + ": is text in UTF-16, which cannot be read: save it as UTF-8"},
      {"the fid of an experiment not processed", rawFid,
       rawFid + binary + "; it lies in the Bruker experiment " + dir.file("raw/10") +
           ", which holds no processed spectrum (pdata/<procno>/1r): only processed 1D spectra can be read"},
      {"the fid of an experiment processed as procno 2", secondFid,
       secondFid + binary + "; it lies in the Bruker experiment " + dir.file("raw/11") +
           ": open its spectrum " + dir.file("raw/11/pdata/2/1r")},
      {"a 1i beside its 1r", imaginary,
       imaginary + binary + "; it lies in the Bruker processed-data folder " + dir.file("raw/12/pdata/1") +
           ": open that folder, or its spectrum " + dir.file("raw/12/pdata/1/1r")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusedByEveryReader(c.path, c.message);
  }
}

// Past the first block a file is parsed as text; a line that quotes what it holds shows
// its control characters and stray bytes escaped, never raw.
TEST(TextContent, QuotedBytesPastTheFirstBlockAreEscaped) {
  TempDir dir;
  std::string text;
  int lines = 0;
  while (text.size() < kTextBlockBytes) {
    text += "1200.5 0.25\n";
    ++lines;
  }
  text += std::string("13") + '\0' + "00 \x1B[31m\xE9\n";
  const std::string path = dir.write("late.txt", text);
  const std::string message = path + ":" + std::to_string(lines + 1) + ": '13\\x0000' is not a number";
  EXPECT_FILE_ERROR(openSpectrum(path, false), message);
  EXPECT_FILE_ERROR(readSpectrumFile(path, false), message);
  // JCAMP-DX: the label's value quoted, and the label itself, as the file writes them.
  const std::string jcamp =
      dir.write("late.jdx",
                "##TITLE= t\n##XUNITS= P\x1BPM\xE9\n##FIRSTX= 2\n##LASTX= 1\n##NPOINTS= 2\n"
                "##XYDATA= (X++(Y..Y))\n2 5 6\n##END=\n");
  EXPECT_FILE_ERROR(readJcampFile(jcamp),
                    jcamp + ":2: the abscissa is in 'P\\x1BPM\\xE9'; only HZ and PPM spectra can be read");
}

}  // namespace
