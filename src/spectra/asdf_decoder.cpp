/*
 * Turns the data lines of one table into a single vector of ordinates. One decoder object takes
 * the lines in file order: it parses a line's abscissa, then lets the next character choose
 * between a plain number, a letter-coded value, a difference and a repeat. When a line ends in
 * differences, its last ordinate is carried over and compared with the first value of the next
 * line, so lines must not be skipped or reordered. Errors are raised through one function that
 * adds the file and the current line number.
 */
#include "spectra/asdf_decoder.h"

#include <cmath>
#include <cstdint>

#include "base/errors.h"
#include "files/number_syntax.h"
#include "files/quoted_text.h"

namespace vorlamm {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAffnStart(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }
bool isSqz(char c) { return c == '@' || (c >= 'A' && c <= 'I') || (c >= 'a' && c <= 'i'); }
bool isDif(char c) { return c == '%' || (c >= 'J' && c <= 'R') || (c >= 'j' && c <= 'r'); }
bool isDup(char c) { return (c >= 'S' && c <= 'Z') || c == 's'; }

// The signed leading digit that a SQZ or DIF letter stands for.
int letterDigit(char c) {
  if (c == '@' || c == '%') return 0;
  if (c >= 'A' && c <= 'I') return c - 'A' + 1;
  if (c >= 'a' && c <= 'i') return -(c - 'a' + 1);
  if (c >= 'J' && c <= 'R') return c - 'J' + 1;
  // Any other character would also end up here, so callers test with isSqz or isDif first. 'j'
  // gives -1 and 'r' gives -9.
  return -(c - 'j' + 1);  // 'j'..'r'
}

std::string describeCharacter(char c) {
  // Through unsigned char a byte above 0x7F stays positive; as a negative char it would index kHex
  // before its start.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
  static const char* const kHex = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

// Reads the data lines of one table, keeping the state that the Y check carries from one
// line to the next.
class TableDecoder {
 public:
  TableDecoder(const std::string& file, std::size_t maxPoints) : file_(file), maxPoints_(maxPoints) {}

  void decodeLine(const TextLine& line) {
    text_ = line.text;
    number_ = line.number;
    pos_ = 0;
    skipSeparators();
    if (pos_ == text_.size()) return;  // a blank line, or one that held only a comment
    if (!isAffnStart(text_[pos_])) fail("the line does not start with an abscissa");
    // The abscissa is checked as a number and its value dropped; the call matters because it moves
    // pos_ to the first ordinate.
    readAffn();

    bool first = true;
    bool haveValue = false;
    bool lastWasDifference = false;
    double current = 0;
    double lastDifference = 0;
    // The comma operator skips separators before each test, so trailing blanks end the loop. Every
    // branch either consumes at least one character or throws, which keeps the loop finite.
    while (skipSeparators(), pos_ < text_.size()) {
      const char c = text_[pos_];
      if (isAffnStart(c) || isSqz(c)) {
        const double value = isSqz(c) ? readLetterNumber() : readAffn();
        // The first value of a line is compared instead of stored when the line before ended in a
        // difference. "100 A0J5" stores 10 and 25; the next line "102 B5K0" then has its 25
        // checked and stores just 45.
        if (first && checkPending_) {
          if (!sameOrdinate(value, checkValue_)) {
            fail("the Y check value " + shown(value) + " differs from the last ordinate " +
                 shown(checkValue_) + " of the line before");
          }
        } else {
          push(value);
        }
        // A check value is kept here too, because the differences after it count from it.
        current = value;
        lastWasDifference = false;
      } else if (isDif(c)) {
        // A difference needs a value on its own line; the ordinate carried from the line before
        // serves the check and is no starting point.
        if (!haveValue) fail("the line's first ordinate is a difference (DIF), not a value");
        lastDifference = readLetterNumber();
        current += lastDifference;
        push(current);
        lastWasDifference = true;
      } else if (isDup(c)) {
        if (!haveValue) fail("a repeat count (DUP) has no value before it");
        const std::uint64_t count = readDupCount();
        // Counting starts at 1 because the item being repeated has already been handled once. In
        // "A0J5U" the U means 3 in all, so the difference 15 is applied twice more and the points
        // are 10, 25, 40, 55. After a plain value the same value is stored again.
        for (std::uint64_t k = 1; k < count; ++k) {
          if (lastWasDifference) current += lastDifference;
          push(current);
        }
      } else {
        fail("unknown character " + describeCharacter(c) + " in the data");
      }
      first = false;
      haveValue = true;
    }
    // lastWasDifference survives a repeat, so a line ending in a repeated difference also asks for
    // a check. A line with an abscissa alone leaves the pending check for the next line that has
    // ordinates.
    if (haveValue) {
      checkPending_ = lastWasDifference;
      checkValue_ = current;
    }
  }

  // Moves the vector out, so this is the last call on a decoder.
  std::vector<double> take() { return std::move(values_); }

 private:
  [[noreturn]] void fail(const std::string& reason) const { throw DataFileError(file_, number_, reason); }

  static bool sameOrdinate(double a, double b) {
    // The tolerance is relative with a floor: 1e-9 for magnitudes up to 1, and 0.001 for ordinates
    // near one million.
    return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
  }

  static std::string shown(double value) {
    // Ordinates are integers almost always; those are shown without a fraction.
    if (std::fabs(value) < 1e15 && value == std::floor(value)) {
      // The limit of 1e15 tested above keeps this cast within the range of long long.
      return std::to_string(static_cast<long long>(value));
    }
    return std::to_string(value);
  }

  void push(double value) {
    if (values_.size() >= maxPoints_) {
      fail("the table holds more than the " + std::to_string(maxPoints_) + " points its header gives");
    }
    values_.push_back(value);
  }

  void skipSeparators() {
    while (pos_ < text_.size() && isSeparator(text_[pos_])) ++pos_;
  }

  double parsed(std::string_view token) const {
    const ParsedReal real = parseFileReal(token);
    if (real.status == RealStatus::Overflow) fail(quotedText(token) + " is beyond the range of numbers");
    if (real.status != RealStatus::Ok) fail(quotedText(token) + " is not a number");
    return real.value;
  }

  // An AFFN or PAC number: sign, digits with at most one point, and an exponent only
  // where "E" or "e" is followed by a sign, since without one the letter is a SQZ digit.
  double readAffn() {
    const std::size_t start = pos_;
    if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
    // "1E+5" is read as 100000, while "1E5" ends the number after the 1 and leaves "E5" to be read
    // as the value 55. The first test also keeps the two look-ahead accesses inside the text.
    if (pos_ + 2 < text_.size() && (text_[pos_] == 'E' || text_[pos_] == 'e') &&
        (text_[pos_ + 1] == '+' || text_[pos_ + 1] == '-') && isDigit(text_[pos_ + 2])) {
      pos_ += 2;
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    return parsed(text_.substr(start, pos_ - start));
  }

  // A SQZ or DIF number: the letter's signed digit, then digits and at most one point.
  double readLetterNumber() {
    const int lead = letterDigit(text_[pos_++]);
    const std::size_t start = pos_;
    bool plainDigits = true;
    while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == '.')) {
      plainDigits = plainDigits && text_[pos_] != '.';
      ++pos_;
    }
    const std::string_view rest = text_.substr(start, pos_ - start);
    // The lead digit and up to 15 more stay below 10^16, which fits 64 bits, so no text parsing is
    // needed. "a25" builds 1, 12, 125 and returns -125.
    if (plainDigits && rest.size() <= 15) {
      std::int64_t magnitude = lead < 0 ? -lead : lead;
      for (const char d : rest) magnitude = magnitude * 10 + (d - '0');
      return static_cast<double>(lead < 0 ? -magnitude : magnitude);
    }
    // Longer numbers and those with a point are rebuilt as ordinary text: "b.5" becomes "-2.5". A
    // second point is caught by the parser.
    std::string token = lead < 0 ? "-" : "";
    token += static_cast<char>('0' + (lead < 0 ? -lead : lead));
    token += rest;
    return parsed(token);
  }

  // A DUP count: the letter's digit, then digits.
  std::uint64_t readDupCount() {
    const char c = text_[pos_++];
    std::uint64_t count = c == 's' ? 9 : static_cast<std::uint64_t>(c - 'S' + 1);
    while (pos_ < text_.size() && isDigit(text_[pos_])) {
      count = count * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
      // Testing after each digit stops a long run of digits before the count can overflow. One
      // more than maxPoints_ is allowed because the repeated item may be a check value, which is
      // not stored: a count of maxPoints_ + 1 then adds exactly maxPoints_ points.
      if (count > maxPoints_ + 1)
        fail("the table holds more than the " + std::to_string(maxPoints_) + " points its header gives");
    }
    return count;
  }

  // A reference to the caller's string, which must outlive the decoder.
  const std::string& file_;
  std::size_t maxPoints_;
  std::vector<double> values_;
  // These two members carry the check from line to line; text_, number_ and pos_ are set anew for
  // each line.
  bool checkPending_ = false;
  double checkValue_ = 0;
  std::string_view text_;
  int number_ = 0;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<double> decodeXyDataLines(const std::vector<TextLine>& lines, const std::string& file,
                                      std::size_t maxPoints) {
  TableDecoder decoder(file, maxPoints);
  for (const TextLine& line : lines) decoder.decodeLine(line);
  return decoder.take();
}

}  // namespace vorlamm
