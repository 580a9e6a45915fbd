#pragma once
// The files that an export of several spectra writes: one a spectrum, numbered in the
// order the spectra are shown, so that each file holds one spectrum as measured.

#include <string>
#include <vector>

namespace vorlamm {

// Returns the paths for exporting `count` spectra to `path`: `path` itself for one
// spectrum, else "NAME-1.EXT" to "NAME-<count>.EXT" beside it ("NAME-<n>" when the name
// has no extension).
std::vector<std::string> exportPaths(const std::string& path, std::size_t count);

}  // namespace vorlamm
