/*
 * Turns JCAMP-DX text into one Spectrum or throws a DataFileError. parseJcamp checks the text and
 * hands it to JcampParser, which splits it into records and takes the first spectrum table; the
 * table's key picks readXyData or readNtuples. These fill the unit, x and y and set evenlySpaced_,
 * which the shift step in readExperiment needs, so the experiment labels are read after the table.
 * The records hold views into the text, which has to outlive the parser.
 */
#include "spectra/jcamp_reader.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "files/number_syntax.h"
#include "files/quoted_text.h"
#include "files/regular_file.h"
#include "spectra/asdf_decoder.h"
#include "spectra/jcamp_records.h"
#include "spectra/spectrum_paths.h"
#include "spectra/text_content.h"

namespace vorlamm {

namespace {

// More points than any 1D spectrum holds; a header that claims more is taken as broken.
constexpr double kMaxPoints = 1e9;

// Only ASCII letters change case, so the result does not depend on the locale and UTF-8 bytes,
// such as those of a degree sign, pass through unchanged.
std::string upperWithoutBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t') continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// Returns a record's label as a message names it: "##LABEL=", as the file writes it.
std::string labelText(const JcampRecord& record) { return "##" + printableText(record.label) + "="; }

// Splits a list value at commas, each item without outer blanks.
std::vector<std::string_view> listItems(std::string_view value) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t comma = value.find(',');
    // At the last item `comma` is npos and substr takes the whole rest. Empty items are kept, so
    // "a,,b" gives three and the positions still match between list labels.
    items.push_back(trimBlanks(value.substr(0, comma)));
    if (comma == std::string_view::npos) return items;
    value.remove_prefix(comma + 1);
  }
}

// The records of the block that holds the spectrum, looked up by key.
class Block {
 public:
  // Keeps references to the records and the file name, so both must outlive the block; `end` is
  // one past its last record.
  Block(const std::vector<JcampRecord>& records, std::size_t begin, std::size_t end, const std::string& file)
      : records_(records), begin_(begin), end_(end), file_(file) {}

  // Returns the first record of the key within the block, or nullptr.
  const JcampRecord* find(std::string_view key) const {
    // Keys are compared in the form jcampKey makes, so callers pass ".OBSERVEFREQUENCY" and not
    // the label as the file spells it.
    for (std::size_t i = begin_; i < end_; ++i) {
      if (records_[i].key == key) return &records_[i];
    }
    return nullptr;
  }

  // Returns the record of the key; a missing one is an error at `where`'s line.
  const JcampRecord& require(std::string_view key, std::string_view label, const JcampRecord& where) const {
    // `key` is what is looked up and `label` what the message shows, such as "VARNAME" and
    // "VAR_NAME".
    const JcampRecord* record = find(key);
    if (record == nullptr) {
      throw DataFileError(file_, where.line, "the label ##" + std::string(label) + "= is missing");
    }
    return *record;
  }

 private:
  const std::vector<JcampRecord>& records_;
  std::size_t begin_, end_;
  const std::string& file_;
};

class JcampParser {
 public:
  JcampParser(std::string_view text, const std::string& file)
      : file_(file), records_(splitJcampRecords(text, file)) {}

  Spectrum parse() {
    // The first record with a spectrum key decides the format; spectra after it are not read.
    std::size_t data = 0;
    while (data < records_.size() && !isSpectrumKey(records_[data].key)) ++data;
    if (data == records_.size()) {
      for (const JcampRecord& record : records_) {
        if (record.key == "PEAKTABLE") fail(record, "holds a peak table, not a spectrum");
      }
      throw DataFileError(file_, 0, "holds no spectrum (##XYDATA=, ##XYPOINTS= or ##NTUPLES=)");
    }
    // Walks back to the nearest TITLE, or to record 0 when there is none. In a LINK file with
    // titles at records 0 and 5, a table at record 20 gets the header records 5 to 19, so the
    // outer block's labels are not mixed in.
    std::size_t begin = data;
    while (begin > 0 && records_[begin].key != "TITLE") --begin;
    const Block header(records_, begin, data, file_);

    Spectrum spectrum;
    const JcampRecord& record = records_[data];
    if (record.key == "NTUPLES") {
      readNtuples(data, spectrum);
    } else {
      readXyData(record, header, spectrum);
    }
    readExperiment(header, spectrum);
    // Checked last, since a factor or the shift can push a number that was read correctly out of
    // range, such as 1e300 times a factor of 1e10.
    for (std::size_t i = 0; i < spectrum.x.size(); ++i) {
      if (!std::isfinite(spectrum.x[i]) || !std::isfinite(spectrum.y[i])) {
        fail(record, "point " + std::to_string(i + 1) + " lies beyond the range of numbers");
      }
    }
    return spectrum;
  }

 private:
  static bool isSpectrumKey(const std::string& key) {
    return key == "XYDATA" || key == "XYPOINTS" || key == "NTUPLES";
  }

  // Being [[noreturn]], it lets functions such as unit and tableForm end in a call to it without
  // returning a value.
  [[noreturn]] void fail(const JcampRecord& record, const std::string& reason) const {
    throw DataFileError(file_, record.line, reason);
  }

  double real(const JcampRecord& record, std::string_view text) const {
    const ParsedReal parsed = parseFileReal(trimBlanks(text));
    if (parsed.status != RealStatus::Ok) {
      fail(record, labelText(record) + " " + quotedText(trimBlanks(text)) + " is not a number");
    }
    return parsed.value;
  }
  double real(const JcampRecord& record) const { return real(record, record.value); }

  // The item of a list label that belongs to column `column`.
  double listReal(const JcampRecord& record, std::size_t column) const {
    const std::vector<std::string_view> items = listItems(record.value);
    // Columns count from 0 in the code and from 1 in the message.
    if (column >= items.size()) {
      fail(record, labelText(record) + " has no item for column " + std::to_string(column + 1));
    }
    return real(record, items[column]);
  }

  // The negated condition also refuses NaN, and it comes before the cast because converting a
  // double that size_t cannot hold is undefined. 16384 passes; 0, 12.5 and 2e9 are refused.
  std::size_t pointCount(const JcampRecord& record, double count) const {
    if (!(count >= 1 && count <= kMaxPoints && count == std::floor(count))) {
      fail(record, labelText(record) + " " + quotedText(record.value) + " is no point count");
    }
    return static_cast<std::size_t>(count);
  }

  FrequencyUnit unit(const JcampRecord& record, std::string_view text) const {
    const std::string unit = upperWithoutBlanks(text);
    if (unit == "HZ") return FrequencyUnit::Hz;
    if (unit == "PPM") return FrequencyUnit::Ppm;
    fail(record, "the abscissa is in " + quotedText(text) + "; only HZ and PPM spectra can be read");
  }

  // Too few and too many points both stop the read: the even axis is spaced by the declared count,
  // so a lost table line would otherwise put ordinates at wrong frequencies.
  void checkCount(const JcampRecord& table, std::size_t found, std::size_t expected,
                  const char* label) const {
    if (found != expected) {
      fail(table, "the table holds " + std::to_string(found) + " points, " + label + " gives " +
                      std::to_string(expected));
    }
  }

  // Evenly spaced abscissas from the first to the last.
  static std::vector<double> evenAxis(double first, double last, std::size_t count) {
    // Each point is computed from its index, so rounding does not add up along the axis. Five
    // points from 10 to 0 have a step of -2.5 and give 10, 7.5, 5, 2.5 and 0. A single point gets
    // `first`, with a step of 0 in place of a division by zero.
    std::vector<double> x(count);
    const long double step =
        count > 1 ? (static_cast<long double>(last) - first) / static_cast<long double>(count - 1) : 0;
    for (std::size_t i = 0; i < count; ++i)
      x[i] = static_cast<double>(first + static_cast<long double>(i) * step);
    // Makes the last point exactly `last`, whatever the rounding of the step.
    if (count > 1) x[count - 1] = last;
    return x;
  }

  // Reads "(XY..XY)" pairs: every number on the lines, in order.
  std::vector<double> pairNumbers(const JcampRecord& table) const {
    // Blanks, tabs, commas and semicolons all separate numbers and a run of them counts as one, so
    // "1, 2; 3 4" gives two pairs. Line ends carry no meaning, and a pair may continue on the next
    // line.
    std::vector<double> numbers;
    for (const TextLine& line : table.lines) {
      std::string_view rest = line.text;
      for (;;) {
        std::size_t start = 0;
        while (start < rest.size() &&
               (rest[start] == ' ' || rest[start] == '\t' || rest[start] == ',' || rest[start] == ';')) {
          ++start;
        }
        if (start == rest.size()) break;
        std::size_t end = start;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != ',' &&
               rest[end] != ';')
          ++end;
        const std::string_view token = rest.substr(start, end - start);
        const ParsedReal parsed = parseFileReal(token);
        if (parsed.status != RealStatus::Ok) {
          throw DataFileError(file_, line.number, quotedText(token) + " is not a number");
        }
        numbers.push_back(parsed.value);
        // Two numbers make a point, so the limit here is twice kMaxPoints; testing inside the loop
        // stops the list from growing further.
        if (numbers.size() > 2 * static_cast<std::size_t>(kMaxPoints)) {
          throw DataFileError(file_, line.number, "the table holds too many points");
        }
        rest.remove_prefix(end);
      }
    }
    // The callers step through the list by two and read numbers[i + 1], so an odd count must not
    // get past this point.
    if (numbers.size() % 2 != 0) fail(table, "the table's last abscissa has no ordinate");
    return numbers;
  }

  // Which layout a table's variable list gives, and its ordinate's symbol.
  struct TableForm {
    bool pairs = false;  // "(XY..XY)", else "(X++(Y..Y))"
    std::string ordinate;
  };

  TableForm tableForm(const JcampRecord& table, std::string_view variables) const {
    const std::string list = upperWithoutBlanks(variables);
    TableForm form;
    // In "(X++(R..R))" `plus` is 2 and `dots` is 6, which leaves "R" at position 5 as the
    // ordinate. The text after the dots must be the same symbol followed by "))". The symbol may
    // be longer than one character in this form.
    const std::size_t plus = list.find("++(");
    if (list.starts_with('(') && plus != std::string::npos && list.ends_with("))")) {
      const std::size_t dots = list.find("..", plus);
      if (dots != std::string::npos) {
        form.ordinate = list.substr(plus + 3, dots - plus - 3);
        if (!form.ordinate.empty() && list.substr(dots + 2) == form.ordinate + "))") return form;
      }
    }
    // The paired form has exactly eight characters, and testing the size first keeps the indexes
    // in range. In "(XR..XR)" the two characters at 1 must come again at 5, and the second of
    // them, "R", is the ordinate.
    if (list.size() == 8 && list[0] == '(' && list.substr(3, 2) == ".." &&
        list.substr(5, 2) == list.substr(1, 2) && list[7] == ')') {
      form.pairs = true;
      form.ordinate = list.substr(2, 1);
      return form;
    }
    fail(table, "the data table " + quotedText(variables) + " is neither (X++(Y..Y)) nor (XY..XY)");
  }

  void readXyData(const JcampRecord& table, const Block& header, Spectrum& spectrum) {
    const TableForm form = tableForm(table, table.value);
    // The label and the layout must agree: pairs belong under XYPOINTS and the (X++(Y..Y)) form
    // under XYDATA.
    if (form.pairs != (table.key == "XYPOINTS")) {
      fail(table, labelText(table) + " cannot hold the table " + quotedText(table.value));
    }
    const JcampRecord& units = header.require("XUNITS", "XUNITS", table);
    spectrum.unit = unit(units, units.value);
    const double yFactor = optionalReal(header, "YFACTOR").value_or(1.0);
    const JcampRecord* countRecord = header.find("NPOINTS");
    if (form.pairs) {
      const double xFactor = optionalReal(header, "XFACTOR").value_or(1.0);
      const std::vector<double> numbers = pairNumbers(table);
      // With pairs the table itself shows how many points it has, so NPOINTS is optional and
      // serves only as a check.
      if (countRecord != nullptr)
        checkCount(table, numbers.size() / 2, pointCount(*countRecord, real(*countRecord)), "##NPOINTS=");
      for (std::size_t i = 0; i < numbers.size(); i += 2) {
        spectrum.x.push_back(numbers[i] * xFactor);
        spectrum.y.push_back(numbers[i + 1] * yFactor);
      }
      if (spectrum.x.empty()) fail(table, "the table holds no points");
      // Pairs may have any spacing, so applyShiftReference then accepts whole point numbers only.
      evenlySpaced_ = false;
    } else {
      // Here the count is required, because the decoder takes it and the spacing of the axis
      // follows from it.
      const JcampRecord& count = header.require("NPOINTS", "NPOINTS", table);
      const std::size_t points = pointCount(count, real(count));
      // The axis is built from FIRSTX and LASTX, which are already in the axis unit, so XFACTOR
      // plays no part in this branch.
      const double first = real(header.require("FIRSTX", "FIRSTX", table));
      const double last = real(header.require("LASTX", "LASTX", table));
      spectrum.y = decodeXyDataLines(table.lines, file_, points);
      checkCount(table, spectrum.y.size(), points, "##NPOINTS=");
      for (double& y : spectrum.y) y *= yFactor;
      spectrum.x = evenAxis(first, last, points);
      evenlySpaced_ = true;
    }
  }

  // The NTUPLES table from its attributes to ##END NTUPLES=: the page of SPECTRUM/REAL.
  void readNtuples(std::size_t start, Spectrum& spectrum) {
    // The records after `start` fall into the attributes, from start + 1 up to firstPage, and the
    // pages, from firstPage up to `end`. The end of the records closes the table too if no end
    // label comes. Without any PAGE, firstPage equals `end` and the page loop below finds nothing.
    std::size_t end = start + 1;
    while (end < records_.size() && records_[end].key != "ENDNTUPLES" && records_[end].key != "END") ++end;
    std::size_t firstPage = start + 1;
    while (firstPage < end && records_[firstPage].key != "PAGE") ++firstPage;
    const JcampRecord& ntuples = records_[start];
    const Block attributes(records_, start + 1, firstPage, file_);

    // The attribute lists are read by column: the same index picks a variable's item in SYMBOL,
    // UNITS, FACTOR, FIRST and LAST. Without VAR_TYPE the abscissa is taken to be column 0.
    std::size_t abscissa = 0;
    if (const JcampRecord* types = attributes.find("VARTYPE")) {
      const std::vector<std::string_view> items = listItems(types->value);
      std::size_t independent = 0;
      // The test `i-- > 0` lets an unsigned index count down to 0 without wrapping inside the
      // loop. Going backwards leaves the first INDEPENDENT column in `abscissa`: "INDEPENDENT,
      // DEPENDENT, DEPENDENT, PAGE" gives column 0 and a count of 1.
      for (std::size_t i = items.size(); i-- > 0;) {
        if (upperWithoutBlanks(items[i]) != "INDEPENDENT") continue;
        abscissa = i;
        ++independent;
      }
      if (independent > 1)
        fail(*types, "holds a spectrum of " + std::to_string(independent) +
                         " dimensions; only 1D spectra can be read");
    }
    const JcampRecord& names = attributes.require("VARNAME", "VAR_NAME", ntuples);
    const std::vector<std::string_view> variables = listItems(names.value);
    std::optional<std::size_t> realColumn;
    for (std::size_t i = 0; i < variables.size() && !realColumn; ++i) {
      if (upperWithoutBlanks(variables[i]) == "SPECTRUM/REAL") realColumn = i;
    }
    if (!realColumn) {
      // Tells time-domain data apart from a table that merely lacks the real part, so that the
      // message fits.
      for (const std::string_view name : variables) {
        if (upperWithoutBlanks(name).find("FID") != std::string::npos) {
          fail(names, "holds a time-domain FID, not a spectrum");
        }
      }
      fail(names, "the NTUPLES table has no SPECTRUM/REAL variable");
    }
    const JcampRecord& symbols = attributes.require("SYMBOL", "SYMBOL", ntuples);
    const std::vector<std::string_view> symbolItems = listItems(symbols.value);
    // Both indexes come from other labels, whose lists may be longer than this one, so they are
    // tested before use.
    if (*realColumn >= symbolItems.size() || abscissa >= symbolItems.size())
      fail(symbols, "##SYMBOL= names too few variables");
    // Brought into the same form as the ordinate that tableForm returns, as the two are compared
    // below.
    const std::string realSymbol = upperWithoutBlanks(symbolItems[*realColumn]);

    const JcampRecord& units = attributes.require("UNITS", "UNITS", ntuples);
    const std::vector<std::string_view> unitItems = listItems(units.value);
    if (abscissa >= unitItems.size()) fail(units, "##UNITS= gives no unit for the abscissa");
    spectrum.unit = unit(units, unitItems[abscissa]);

    const JcampRecord* factors = attributes.find("FACTOR");
    // A missing FACTOR means 1, but a FACTOR list that is too short for the column is an error.
    const double xFactor = factors != nullptr ? listReal(*factors, abscissa) : 1.0;
    const double yFactor = factors != nullptr ? listReal(*factors, *realColumn) : 1.0;

    // The page whose table holds the real ordinates; a second one makes a 2D spectrum.
    const JcampRecord* table = nullptr;
    const JcampRecord* pageCount = nullptr;
    std::string tableVariables;
    // The loop goes on after a match so that a second page of the same symbol is noticed. Pages of
    // other symbols, such as "(X++(I..I))", are passed over, though tableForm must still know
    // their layout.
    for (std::size_t i = firstPage; i < end; ++i) {
      if (records_[i].key != "PAGE") continue;
      std::size_t next = i + 1;
      while (next < end && records_[next].key != "PAGE") ++next;
      const Block page(records_, i + 1, next, file_);
      const JcampRecord* pageTable = page.find("DATATABLE");
      if (pageTable == nullptr) continue;
      const std::string_view value = pageTable->value;
      // Cuts off what follows the last bracket, so "(X++(R..R)), XYDATA" leaves "(X++(R..R))".
      const std::size_t close = value.rfind(')');
      const std::string_view variablesText =
          close == std::string_view::npos ? value : value.substr(0, close + 1);
      if (tableForm(*pageTable, variablesText).ordinate != realSymbol) continue;
      if (table != nullptr)
        fail(*pageTable, "holds more than one page of SPECTRUM/REAL: a 2D spectrum, not a 1D one");
      // Pointers into records_ stay valid because the vector is not changed after the constructor.
      table = pageTable;
      pageCount = page.find("NPOINTS");
      tableVariables = std::string(variablesText);
    }
    if (table == nullptr) fail(ntuples, "the NTUPLES table has no page of SPECTRUM/REAL");

    std::size_t points = 0;
    // The page's own NPOINTS goes before VAR_DIM, which is required only when the page has no
    // count.
    if (pageCount != nullptr) {
      points = pointCount(*pageCount, real(*pageCount));
    } else {
      const JcampRecord& dims = attributes.require("VARDIM", "VAR_DIM", ntuples);
      points = pointCount(dims, listReal(dims, *realColumn));
    }
    const char* countLabel = pageCount != nullptr ? "##NPOINTS=" : "##VAR_DIM=";
    if (tableForm(*table, tableVariables).pairs) {
      const std::vector<double> numbers = pairNumbers(*table);
      // An empty table needs no test of its own, since `points` is at least 1 and the counts then
      // differ.
      checkCount(*table, numbers.size() / 2, points, countLabel);
      for (std::size_t i = 0; i < numbers.size(); i += 2) {
        spectrum.x.push_back(numbers[i] * xFactor);
        spectrum.y.push_back(numbers[i + 1] * yFactor);
      }
      evenlySpaced_ = false;
    } else {
      const double first = listReal(attributes.require("FIRST", "FIRST", ntuples), abscissa);
      const double last = listReal(attributes.require("LAST", "LAST", ntuples), abscissa);
      spectrum.y = decodeXyDataLines(table->lines, file_, points);
      checkCount(*table, spectrum.y.size(), points, countLabel);
      for (double& y : spectrum.y) y *= yFactor;
      spectrum.x = evenAxis(first, last, points);
      evenlySpaced_ = true;
    }
  }

  // A missing label gives nothing, while a label whose value is no number still throws.
  std::optional<double> optionalReal(const Block& block, std::string_view key) const {
    const JcampRecord* record = block.find(key);
    if (record == nullptr) return std::nullopt;
    return real(*record);
  }

  // Moves Hz values so that the shift reference's point lies at its ppm value.
  void applyShiftReference(const JcampRecord& reference, Spectrum& spectrum) const {
    // Needs a frequency in spectrum.mhz and x in Hz; readExperiment tests both before the call.
    const std::vector<std::string_view> items = listItems(reference.value);
    if (items.size() < 4) fail(reference, "##.SHIFT REFERENCE= needs four items: kind, compound, point, ppm");
    const double point = real(reference, items[2]);
    const double ppm = real(reference, items[3]);
    const std::size_t count = spectrum.x.size();
    // Points count from 1. A fraction such as 2.5 is accepted only on an even axis, where the
    // place between two points is defined.
    if (!(point >= 1 && point <= static_cast<double>(count)) ||
        (!evenlySpaced_ && point != std::floor(point))) {
      fail(reference, "##.SHIFT REFERENCE= names point " + printableText(trimBlanks(items[2])) + " of " +
                          std::to_string(count));
    }
    // Interpolates between neighbours: point 2.5 is index 1.5, so `below` is 1 and `hz` lies
    // halfway between x[1] and x[2]. The last point has no right neighbour and is taken as it is.
    const long double index = point - 1;
    const auto below = static_cast<std::size_t>(index);
    long double hz = spectrum.x[below];
    if (below + 1 < count)
      hz += (index - static_cast<long double>(below)) *
            (static_cast<long double>(spectrum.x[below + 1]) - spectrum.x[below]);
    // If the reference is 4.7 ppm at 400 MHz, its point belongs at 1880 Hz; when it stands at 380
    // Hz, the whole axis moves by 1500 Hz and keeps its spacing.
    const long double shift = static_cast<long double>(ppm) * *spectrum.mhz - hz;
    for (double& x : spectrum.x) x = static_cast<double>(x + shift);
  }

  // The temperature of ##TEMPERATURE= or ##.TEMPERATURE=, in kelvin.
  double kelvin(const JcampRecord& record) const {
    std::string_view text = record.value;
    // Splits the number from its unit: "25 Deg C" gives 25 and "DEGC", which the steps below
    // shorten to "C", for a result of 298.15.
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' ||
                                 text[end] == '-' || text[end] == '+')) {
      ++end;
    }
    const double value = real(record, text.substr(0, end));
    std::string unit = upperWithoutBlanks(text.substr(end));
    if (unit.starts_with("\xC2\xB0")) unit.erase(0, 2);  // the degree sign in UTF-8
    // The longer word is tested first, because taking only three letters off "DEGREESC" would
    // leave "REESC".
    if (unit.starts_with("DEG")) unit.erase(0, unit.starts_with("DEGREES") ? 7 : 3);
    double result = 0;
    if (unit == "K" || unit == "KELVIN") {
      result = value;
    } else if (unit.empty() || unit == "C" || unit == "CELSIUS") {
      result = value + 273.15;
    } else {
      fail(record, labelText(record) + " " + quotedText(record.value) +
                       ": the unit is neither K nor degrees Celsius");
    }
    // For example, -300 degrees Celsius comes to -26.85 K and is refused.
    if (!(result > 0)) {
      fail(record, labelText(record) + " " + quotedText(record.value) + " lies at or below absolute zero");
    }
    return result;
  }

  // None of these labels is required: a missing one leaves its field as it was, while a numeric
  // one that cannot be read throws.
  void readExperiment(const Block& header, Spectrum& spectrum) const {
    if (const JcampRecord* title = header.find("TITLE")) {
      spectrum.title = std::string(title->value);
      // Blank lines are dropped and no line break goes before the first text, so an empty ##TITLE=
      // followed by "A" and "B" gives "A\nB".
      for (const TextLine& line : title->lines) {
        const std::string_view text = trimBlanks(line.text);
        if (text.empty()) continue;
        if (!spectrum.title.empty()) spectrum.title += '\n';
        spectrum.title += text;
      }
    }
    if (const JcampRecord* frequency = header.find(".OBSERVEFREQUENCY")) {
      const double mhz = real(*frequency);
      // Zero must not pass, since converting Hz to ppm divides by this frequency.
      if (!(mhz > 0)) fail(*frequency, "##.OBSERVE FREQUENCY= must be positive");
      spectrum.mhz = mhz;
    }
    if (const JcampRecord* nucleus = header.find(".OBSERVENUCLEUS")) {
      for (const char c : nucleus->value) {
        if (c != '^' && c != ' ' && c != '\t') spectrum.nucleus.push_back(c);
      }
    }
    if (const JcampRecord* bruker = header.find("$TE")) {
      const double value = real(*bruker);
      // A value of zero or less counts as not recorded, and the standard temperature labels are
      // tried instead.
      if (value > 0) spectrum.temperature = value;
    }
    if (!spectrum.temperature) {
      const JcampRecord* record = header.find(".TEMPERATURE");
      if (record == nullptr) record = header.find("TEMPERATURE");
      if (record != nullptr) spectrum.temperature = kelvin(*record);
    }
    // An axis in ppm is kept as read; one in Hz moves only with a frequency to turn the
    // reference's ppm value into Hz.
    if (spectrum.unit == FrequencyUnit::Hz && spectrum.mhz) {
      if (const JcampRecord* reference = header.find(".SHIFTREFERENCE"))
        applyShiftReference(*reference, spectrum);
    }
  }

  const std::string& file_;
  std::vector<JcampRecord> records_;
  bool evenlySpaced_ = true;
};

}  // namespace

bool looksLikeJcamp(std::string_view text) {
  // The byte-order mark can only stand at the very start, so it goes before the blanks. Only the
  // beginning is looked at, and text that passes may still fail to parse.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() &&
         (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  return text.starts_with("##");
}

Spectrum parseJcamp(std::string_view text, const std::string& file) {
  requireSpectrumText(text, file);
  // With the mark left in place the first line would not start with "##", and its record, usually
  // the TITLE, would be skipped as text before the first label.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Spectrum spectrum = JcampParser(text, file).parse();
  // The char8_t string makes the path read the name as UTF-8; a plain std::string would be read in
  // the native narrow encoding, which on Windows is a code page.
  spectrum.name = utf8Path(std::filesystem::path(std::u8string(file.begin(), file.end())).filename());
  return spectrum;
}

Spectrum readJcampFile(const std::string& path) { return parseJcamp(readDataFile(path), path); }

}  // namespace vorlamm
