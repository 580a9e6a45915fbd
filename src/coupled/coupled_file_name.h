#pragma once
// Which spin-system files are coupled systems, for programs that take either kind: the
// test needs nothing of the coupled library, so a build without it can still tell.

#include <string_view>

namespace vorlamm {

// Returns whether a spin-system path names a coupled system: its name ends in ".toml".
inline bool isCoupledSystemPath(std::string_view path) { return path.ends_with(".toml"); }

}  // namespace vorlamm
