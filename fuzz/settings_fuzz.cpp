// Fuzz target: the settings file's text. Reads every key the window stores, writes one,
// and reads again: the written key reads back, every other key reads as before, and every
// line of the old file stands unchanged in the new one. The first byte chooses the key,
// the second the length of the value that follows; the rest is the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_text.h"

namespace {

struct Key {
  std::string_view section, name;
};
// The window's keys, and one of a section the window does not know.
constexpr std::array<Key, 9> kKeys{{{"File", "Directory"},
                                    {"File", "In-file"},
                                    {"File", "Out-file"},
                                    {"Freq.", "Start"},
                                    {"Freq.", "Last"},
                                    {"Freq.", "Rate"},
                                    {"Calc.", "Point"},
                                    {"Btn", "File type"},
                                    {"Other", "key"}}};

// The file's lines without their line ends, split as the layout says (LF ends a line, a
// CR before it belongs to the line end), a byte-order mark set apart.
std::vector<std::string_view> linesOf(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// Returns whether `value` reads back exactly as written: no blanks at its ends, no
// enclosing quotes, not longer than a read returns.
bool readsBackAsWritten(std::string_view value) {
  if (value.size() > vorlamm::kIniValueMaxChars) return false;
  if (!value.empty() &&
      (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t')) {
    return false;
  }
  return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front());
}

// Returns whether the new lines are the old ones with one line replaced or one added, or
// with the key's section added at the end.
bool onlyTheKeyLineChanged(const std::vector<std::string_view>& before,
                           const std::vector<std::string_view>& after, std::string_view keyLine) {
  std::size_t first = 0;
  while (first < before.size() && first < after.size() && before[first] == after[first]) ++first;
  if (after.size() == before.size()) {
    return first == before.size() ||
           (after[first] != before[first] &&
            std::equal(before.begin() + static_cast<std::ptrdiff_t>(first) + 1, before.end(),
                       after.begin() + static_cast<std::ptrdiff_t>(first) + 1));
  }
  if (after.size() == before.size() + 1) {
    return after[first] == keyLine &&
           std::equal(before.begin() + static_cast<std::ptrdiff_t>(first), before.end(),
                      after.begin() + static_cast<std::ptrdiff_t>(first) + 1);
  }
  // A new section: [blank line,] header, key line, after every old line.
  return first == before.size() && after.size() <= before.size() + 3 && after.back() == keyLine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Key& written = kKeys[data[0] % kKeys.size()];
  const std::size_t valueLength = std::min<std::size_t>(data[1], size - 2);
  const std::string_view value(reinterpret_cast<const char*>(data) + 2, valueLength);
  const std::string_view file(reinterpret_cast<const char*>(data) + 2 + valueLength, size - 2 - valueLength);

  std::array<std::optional<std::string>, kKeys.size()> before;
  for (std::size_t k = 0; k < kKeys.size(); ++k)
    before[k] = vorlamm::findIniValue(file, kKeys[k].section, kKeys[k].name);

  if (!vorlamm::isStorableIniEntry(written.section, written.name, value)) return 0;
  const std::string rewritten = vorlamm::withIniValue(file, written.section, written.name, value);

  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    const std::optional<std::string> after =
        vorlamm::findIniValue(rewritten, kKeys[k].section, kKeys[k].name);
    if (&kKeys[k] == &written) {
      if (!after || (readsBackAsWritten(value) && *after != value)) std::abort();
    } else if (after != before[k]) {
      std::abort();
    }
  }
  const std::vector<std::string_view> oldLines = linesOf(file);
  const std::vector<std::string_view> newLines = linesOf(rewritten);
  // A replaced key line keeps the name as the file spelled it; an added one is spelled
  // as written.
  if (!onlyTheKeyLineChanged(oldLines, newLines, std::string(written.name) + "=" + std::string(value)))
    std::abort();
  return 0;
}
