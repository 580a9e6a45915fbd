#include "settings/ini_text.h"

#include <vector>

namespace vorlamm {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Cuts a UTF-8 text to at most `maxChars` characters, never inside a character.
std::string_view cutToChars(std::string_view text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool startsCharacter = (byte & 0xC0) != 0x80;
    if (startsCharacter && ++chars > maxChars) return text.substr(0, i);
  }
  return text;
}

// The file as lines without their line ends; a byte-order mark at its start, if any, is
// kept apart so that it neither disturbs the first line nor gets lost on a write.
struct IniText {
  bool byteOrderMark = false;
  std::vector<std::string> lines;
};

IniText splitLines(std::string_view bytes) {
  IniText text;
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.byteOrderMark = true;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return text;
}

std::string joinLines(const IniText& text) {
  std::string bytes;
  if (text.byteOrderMark) bytes += kByteOrderMark;
  for (const std::string& line : text.lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// What one line of the file is.
struct IniLine {
  enum Kind { Blank, Comment, Section, Key, Other } kind = Other;
  std::string_view name;   // section or key name, blanks trimmed
  std::string_view value;  // a key's text after its "=", untrimmed
};

IniLine classify(std::string_view line) {
  line = trimBlanks(line);
  if (line.empty()) return {IniLine::Blank, {}, {}};
  if (line.front() == ';') return {IniLine::Comment, {}, {}};
  if (line.front() == '[') {
    std::string_view inside = line.substr(1);
    const std::size_t close = inside.rfind(']');
    if (close != std::string_view::npos) inside = inside.substr(0, close);
    return {IniLine::Section, trimBlanks(inside), {}};
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {IniLine::Other, {}, {}};
  return {IniLine::Key, trimBlanks(line.substr(0, equals)), line.substr(equals + 1)};
}

// Where a key lives in the lines of a file.
struct KeyPlace {
  std::optional<std::size_t> keyLine;         // the key's line, when present
  std::optional<std::size_t> insertionPoint;  // where a missing key goes, when its section exists
};

// Finds the first line of `key` among the sections named `section`, searched in file order.
// A missing key would go after the last key of the first such section (or its header).
KeyPlace findKey(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
  KeyPlace place;
  bool inSection = false;
  bool firstSectionDone = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const IniLine line = classify(lines[i]);
    if (line.kind == IniLine::Section) {
      if (inSection) firstSectionDone = true;
      inSection = equalsIgnoringAsciiCase(line.name, section);
      if (inSection && !firstSectionDone) place.insertionPoint = i + 1;
      continue;
    }
    if (!inSection || line.kind != IniLine::Key) continue;
    if (equalsIgnoringAsciiCase(line.name, key)) {
      place.keyLine = i;
      return place;
    }
    if (!firstSectionDone) place.insertionPoint = i + 1;
  }
  return place;
}

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::optional<std::string> findIniValue(std::string_view bytes, std::string_view section,
                                        std::string_view key) {
  const IniText text = splitLines(bytes);
  const KeyPlace place = findKey(text.lines, section, key);
  if (!place.keyLine) return std::nullopt;

  std::string_view value = trimBlanks(classify(text.lines[*place.keyLine]).value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(cutToChars(value, kIniValueMaxChars));
}

bool isStorableIniEntry(std::string_view section, std::string_view key, std::string_view value) {
  // A line break, a "]" in a section name or a "=" in a key name would make another line
  // or another name of it.
  if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
  return !section.empty() && !key.empty();
}

std::string withIniValue(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view value) {
  IniText text = splitLines(bytes);
  const KeyPlace place = findKey(text.lines, section, key);
  if (place.keyLine) {
    std::string& line = text.lines[*place.keyLine];
    line = std::string(classify(line).name) + "=" + std::string(value);
  } else if (place.insertionPoint) {
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(*place.insertionPoint),
                      std::string(key) + "=" + std::string(value));
  } else {
    if (!text.lines.empty() && classify(text.lines.back()).kind != IniLine::Blank) text.lines.emplace_back();
    // Appended piece by piece: GCC 12 at -O3 takes "[" + std::string(...) for an
    // overlapping memcpy and warns (-Wrestrict) falsely.
    std::string header(1, '[');
    header.append(section).push_back(']');
    text.lines.push_back(std::move(header));
    text.lines.push_back(std::string(key) + "=" + std::string(value));
  }
  return joinLines(text);
}

}  // namespace vorlamm
