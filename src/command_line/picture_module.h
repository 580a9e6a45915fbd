#pragma once
// The programs draw their pictures with Qt in a module of their own, loaded only when a
// picture is asked for, so that a program that draws nothing starts without loading Qt.

#include <string>

namespace vorlamm {

// Loads the module file `moduleFile` from beside the running executable (a build folder)
// or from the installed library folder (lib/vorlamm), and returns the address of its
// function `entry`. Returns null and sets `reason` to why when neither can be loaded.
void* loadPictureEntry(const std::string& moduleFile, const char* entry, std::string& reason);

}  // namespace vorlamm
