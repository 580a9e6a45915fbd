#pragma once
// The programs keep their heavy parts in modules of their own, loaded only when needed: the
// pictures (Qt) when a picture is asked for, vorlamm-fit's fits (Ceres and its linear
// algebra) when a command runs. A program that draws nothing starts without loading Qt, and
// vorlamm-fit answers --help, --version and usage errors without loading the solver.

#include <string>

namespace vorlamm {

// Loads the module file `moduleFile` from beside the running executable (a build folder)
// or from the installed library folder (lib/vorlamm), and returns the address of its
// function `entry`. Returns null and sets `reason` to why when neither can be loaded.
void* loadModuleEntry(const std::string& moduleFile, const char* entry, std::string& reason);

}  // namespace vorlamm
