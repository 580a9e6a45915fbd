#include "path_operations.h"

namespace vorlamm {

namespace {

bool isSeparator(char c, PathSeparators seps) {
  return seps.folder.find(c) != std::string_view::npos || seps.drive.find(c) != std::string_view::npos;
}

// Returns the index of the last separator in `path`, or npos.
std::size_t lastSeparator(std::string_view path, PathSeparators seps) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1], seps)) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ExtractFilePath(std::string_view path, PathSeparators seps) {
  std::size_t last = lastSeparator(path, seps);
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last + 1));
}

std::string ExtractFileDir(std::string_view path, PathSeparators seps) {
  std::size_t last = lastSeparator(path, seps);
  if (last == std::string_view::npos) return {};
  std::size_t length = last + 1;
  // A folder separator is dropped unless it is a root's: the first character, or one
  // right after a drive separator or another folder separator.
  bool folderSeparator = seps.folder.find(path[last]) != std::string_view::npos;
  if (folderSeparator && last > 0 && !isSeparator(path[last - 1], seps)) length = last;
  return std::string(path.substr(0, length));
}

std::string ExtractFileName(std::string_view path, PathSeparators seps) {
  std::size_t last = lastSeparator(path, seps);
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(last + 1));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension, PathSeparators seps) {
  std::size_t dot = path.size();
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '.') {
      dot = i - 1;
      break;
    }
    if (isSeparator(c, seps)) break;  // a dot in a folder part is no extension
  }
  std::string result(path.substr(0, dot));
  result += extension;
  return result;
}

}  // namespace vorlamm
