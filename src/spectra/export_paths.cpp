#include "spectra/export_paths.h"

#include "files/path_operations.h"

namespace vorlamm {

std::vector<std::string> exportPaths(const std::string& path, std::size_t count) {
  if (count == 1) return {path};
  const std::string folder = ExtractFilePath(path);
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (std::size_t n = 1; n <= count; ++n) paths.push_back(folder + stem + "-" + std::to_string(n) + extension);
  return paths;
}

}  // namespace vorlamm
