// --plot through the picture module: vorlamm-calc links no Qt, so that a run starts as
// fast as a Qt-free program; the module, and Qt with it, is loaded only for a picture.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "cli/run_picture.h"
#include "cli/run_picture_module.h"

namespace vorlamm {

namespace {

namespace fs = std::filesystem;

// Returns the running executable's folder.
fs::path executableFolder() {
#if defined(_WIN32)
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path).parent_path();
#else
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
#endif
}

// Loads the module from beside the executable (a build folder) or from the installed
// library folder, and returns its entry point; prints why on failure.
VorlammDrawRunPicture loadPictureModule() {
  const fs::path folder = executableFolder();
  const fs::path candidates[] = {folder / VORLAMM_PICTURE_MODULE,
                                 folder / VORLAMM_LIB_FROM_BIN / "vorlamm" / VORLAMM_PICTURE_MODULE};
  std::string reason = "not found";
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) continue;
#if defined(_WIN32)
    HMODULE module = LoadLibraryW(candidate.c_str());
    if (module != nullptr) {
      if (auto entry = reinterpret_cast<VorlammDrawRunPicture>(GetProcAddress(module, VORLAMM_PICTURE_ENTRY)))
        return entry;
    }
    reason = "Windows error " + std::to_string(GetLastError());
#else
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (auto entry = reinterpret_cast<VorlammDrawRunPicture>(dlsym(module, VORLAMM_PICTURE_ENTRY)))
        return entry;
    }
    const char* error_text = dlerror();
    reason = error_text != nullptr ? error_text : "no entry point";
#endif
  }
  std::cerr << "vorlamm-calc: --plot needs " << VORLAMM_PICTURE_MODULE
            << ", which cannot be loaded: " << reason << std::endl;
  return nullptr;
}

}  // namespace

bool runPicturesAvailable() { return true; }

int drawRunPicture(const RunInputs& inputs, const std::vector<std::string>& outFiles, bool stack,
                   const std::string& picture) {
  const VorlammDrawRunPicture draw = loadPictureModule();
  if (draw == nullptr) return 1;
  std::vector<const char*> names;
  for (const std::string& name : outFiles) names.push_back(name.c_str());
  return draw(inputs.Dir.c_str(), inputs.fields.inFile.c_str(), names.data(), static_cast<int>(names.size()),
              stack ? 1 : 0, picture.c_str());
}

}  // namespace vorlamm
