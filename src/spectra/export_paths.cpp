/*
 * Builds numbered sibling names from one path by splitting its file name into stem and extension
 * and putting the number between them.
 */
#include "spectra/export_paths.h"

#include <filesystem>

#include "files/system_files.h"
#include "spectra/spectrum_paths.h"

namespace vorlamm {

std::vector<std::string> exportPaths(const std::string& path, std::size_t count) {
  if (count == 1) return {path};
  // std::filesystem takes both "/" and "\" as separators on Windows, as its file dialogs do.
  const std::filesystem::path given = filesystemPath(path);
  const std::string stem = utf8Path(given.stem());
  const std::string extension = utf8Path(given.extension());
  std::vector<std::string> paths;
  paths.reserve(count);
  for (std::size_t n = 1; n <= count; ++n) {
    std::filesystem::path numbered = given;
    // Only the last extension counts as one, so "a.b.txt" gives "a.b-1.txt"; the directory stays
    // as given.
    numbered.replace_filename(filesystemPath(stem + "-" + std::to_string(n) + extension));
    paths.push_back(utf8Path(numbered));
  }
  return paths;
}

}  // namespace vorlamm
