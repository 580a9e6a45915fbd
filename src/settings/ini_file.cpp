#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

namespace vorlamm {

namespace {

namespace fs = std::filesystem;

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

// Reads a whole file; nothing when it cannot be opened or read. Plain system calls, since
// a stream buffer throws on a read error instead of reporting it.
std::optional<std::string> readFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The file a write replaces: a symbolic link is followed, so that the link stays and the
// file it names is replaced.
fs::path writeTarget(const std::string& path) {
  std::error_code error;
  if (fs::is_symlink(path, error)) {
    fs::path target = fs::weakly_canonical(path, error);
    if (!error) return target;
  }
  return path;
}

// Writes all bytes to an open descriptor.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Replaces `target` with a file holding `bytes`: a new file in the same folder, flushed to
// the disk, then renamed over the target, so that the target is always either the old or
// the new file in full. `existing` carries the old file's mode and owner, which the new
// one takes over. On failure the temporary file is removed and the target is untouched.
bool replaceFile(const fs::path& target, std::string_view bytes, const struct stat* existing) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.parent_path();
  fs::path temporary;
  int fd = -1;
  // The file's name, shortened so that the temporary name stays within the usual
  // 255-byte limit of a file name.
  const std::string stem = target.filename().string().substr(0, 200);
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    const std::string name =
        "." + stem + "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    temporary = folder / name;
    // 0666 lets the umask decide a new file's mode, as for any file the program creates.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  if (existing != nullptr) {
    ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
    if (ok && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // Keeping the owner needs privileges the program usually lacks; the file then
      // belongs to its writer, which changes nothing the program relies on.
    }
  }
  ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  std::error_code error;
  if (!fs::is_regular_file(path_, error)) return std::string(defaultValue);
  const std::optional<std::string> bytes = readFile(path_);
  if (!bytes) return std::string(defaultValue);

  const IniText text = splitLines(*bytes);
  const KeyPlace place = findKey(text.lines, section, key);
  if (!place.keyLine) return std::string(defaultValue);

  std::string_view value = trimBlanks(classify(text.lines[*place.keyLine]).value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(cutToChars(value, kIniValueMaxChars));
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) const {
  // A line break, a "]" in a section name or a "=" in a key name would make another line
  // or another name of it.
  if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
  if (section.empty() || key.empty()) return false;

  const fs::path target = writeTarget(path_);

  // The rename below would replace a read-only file as readily as a writable one, so the
  // file's own permission is tested first. A file without any write permission counts as
  // read-only even for a user whom the system would let write it.
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return false;
  IniText text;
  if (exists) {
    if (!S_ISREG(existing.st_mode) || (existing.st_mode & 0222) == 0) return false;
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
    // A file that cannot be read cannot be rewritten without losing its lines.
    const std::optional<std::string> bytes = readFile(target);
    if (!bytes) return false;
    text = splitLines(*bytes);
  }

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

  return replaceFile(target, joinLines(text), exists ? &existing : nullptr);
}

}  // namespace vorlamm
