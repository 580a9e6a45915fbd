#include "spectra/text_content.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "files/system_files.h"
#include "spectra/spectrum_paths.h"

namespace vorlamm {

namespace {

bool isControl(unsigned char byte) {
  if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f') return false;
  return byte < 0x20 || byte == 0x7F;
}

// Whether the block is UTF-16 without a byte-order mark: the high bytes of its characters
// (every other byte, from the first or from the second) NUL at half the places or more,
// the low bytes never NUL, and hardly a control character among the characters.
bool looksLikeBareUtf16(std::string_view block) {
  const std::size_t pairs = block.size() / 2;
  if (pairs == 0) return false;
  for (const std::size_t zero : {std::size_t{0}, std::size_t{1}}) {
    std::size_t nulHigh = 0, nulLow = 0, controls = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
      const auto high = static_cast<unsigned char>(block[2 * i + zero]);
      const auto low = static_cast<unsigned char>(block[2 * i + 1 - zero]);
      if (high == 0) ++nulHigh;
      if (low == 0) ++nulLow;
      if (high == 0 && isControl(low)) ++controls;
    }
    // ASCII text in UTF-16 has every high byte NUL; other scripts leave some non-NUL.
    if (nulLow == 0 && 2 * nulHigh >= pairs && 20 * controls <= pairs) return true;
  }
  return false;
}

// The processed-data folders pdata/<procno> of an experiment, in the order of their numbers.
std::vector<std::string> processedFolders(const std::string& experiment) {
  std::vector<std::pair<unsigned long long, std::string>> found;
  std::error_code error;
  const std::filesystem::path pdata = filesystemPath(experiment) / "pdata";
  for (std::filesystem::directory_iterator entry(pdata, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = utf8Path(entry->path().filename());
    if (name.empty() || name.size() > 9 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const std::string folder = joinedPath(joinedPath(experiment, "pdata"), name);
    if (isFolderPath(folder)) found.emplace_back(std::stoull(name), folder);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> folders;
  for (auto& [number, folder] : found) folders.push_back(std::move(folder));
  return folders;
}

std::string processedFolderHint(const std::string& folder) {
  const std::string where = "; it lies in the Bruker processed-data folder " + folder;
  if (isRegularFilePath(joinedPath(folder, "1r")))
    return where + ": open that folder, or its spectrum " + joinedPath(folder, "1r");
  if (isRegularFilePath(joinedPath(folder, "2rr")))
    return where + ", which holds a 2D spectrum (2rr): only 1D spectra (1r) can be read";
  return where + ", which holds no spectrum (1r)";
}

std::string experimentHint(const std::string& experiment) {
  const std::string where = "; it lies in the Bruker experiment " + experiment;
  const std::vector<std::string> folders = processedFolders(experiment);
  for (const std::string& folder : folders) {
    if (!isRegularFilePath(joinedPath(folder, "1r"))) continue;
    // Opening the experiment opens pdata/1; another procno is opened by its 1r.
    const bool first = folder == joinedPath(joinedPath(experiment, "pdata"), "1");
    return where + (first ? ": open that folder, or its spectrum " : ": open its spectrum ") +
           joinedPath(folder, "1r");
  }
  for (const std::string& folder : folders) {
    if (isRegularFilePath(joinedPath(folder, "2rr")))
      return where + ", whose processed spectrum " + folder +
             " is 2D (2rr): only 1D spectra (1r) can be read";
  }
  return where +
         ", which holds no processed spectrum (pdata/<procno>/1r): only processed 1D spectra can be read";
}

// What to open instead of a file that lies in a Bruker experiment (a sibling acqus or
// pdata/) or in one of its processed-data folders (a sibling procs or 1r).
std::optional<std::string> brukerHint(const std::string& file) {
  std::string folder = utf8Path(filesystemPath(file).parent_path());
  if (folder.empty()) folder = utf8Path(normalFolderPath("."));
  if (isRegularFilePath(joinedPath(folder, "procs")) || isRegularFilePath(joinedPath(folder, "1r")))
    return processedFolderHint(folder);
  if (isRegularFilePath(joinedPath(folder, "acqus")) || isFolderPath(joinedPath(folder, "pdata")))
    return experimentHint(folder);
  return std::nullopt;
}

// What the file is, for a content other than text.
std::string notTextReason(TextContent content) {
  switch (content) {
    case TextContent::Utf16:
      return "is text in UTF-16, which cannot be read: save it as UTF-8";
    case TextContent::NulBytes:
      return "is binary data, not text (it holds NUL bytes)";
    case TextContent::ControlBytes:
      return "is binary data, not text (many of its first bytes are control characters)";
    case TextContent::Text:
      break;
  }
  throw InternalError("text content has no reason to refuse it");
}

}  // namespace

TextContent textContent(std::string_view bytes) {
  const std::string_view block = bytes.substr(0, std::min(bytes.size(), kTextBlockBytes));
  if (block.starts_with("\xFF\xFE") || block.starts_with("\xFE\xFF")) return TextContent::Utf16;
  if (block.find('\0') != std::string_view::npos)
    return looksLikeBareUtf16(block) ? TextContent::Utf16 : TextContent::NulBytes;
  const auto controls = static_cast<std::size_t>(std::count_if(
      block.begin(), block.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }));
  return 20 * controls > block.size() ? TextContent::ControlBytes : TextContent::Text;
}

void requireSpectrumText(std::string_view bytes, const std::string& file) {
  const TextContent content = textContent(bytes);
  if (content == TextContent::Text) return;
  std::string reason = notTextReason(content);
  if (content != TextContent::Utf16) {
    reason += brukerHint(file).value_or(
        "; spectra are read from text (two columns, XY, spc or JCAMP-DX) and from Bruker experiment folders");
  }
  throw DataFileError(file, 0, reason);
}

void requireText(std::string_view bytes, const std::string& file) {
  const TextContent content = textContent(bytes);
  if (content != TextContent::Text) throw DataFileError(file, 0, notTextReason(content));
}

}  // namespace vorlamm
