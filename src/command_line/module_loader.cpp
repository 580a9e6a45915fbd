/*
 * Finds a module file near the running executable, loads it and looks up one function in it by
 * name. The platform branches differ only in the system calls; the search order and the reporting
 * through `reason` are shared.
 */
#include "command_line/module_loader.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vorlamm {

namespace {

namespace fs = std::filesystem;

// Returns the running executable's folder.
fs::path executableFolder() {
#if defined(_WIN32)
  // 32768 wide characters hold the longest path Windows allows; the resize then cuts the buffer to
  // the length the call returns.
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path).parent_path();
#else
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
#endif
}

}  // namespace

void* loadModuleEntry(const std::string& moduleFile, const char* entry, std::string& reason) {
  const fs::path folder = executableFolder();
  const fs::path candidates[] = {folder / moduleFile, folder / VORLAMM_LIB_FROM_BIN / "vorlamm" / moduleFile};
  // Stays the answer when neither candidate is a regular file; a failed load overwrites it, and
  // the last failure wins.
  reason = "not found";
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) continue;
#if defined(_WIN32)
    if (HMODULE module = LoadLibraryW(candidate.c_str())) {
      if (FARPROC address = GetProcAddress(module, entry)) return reinterpret_cast<void*>(address);
    }
    reason = "Windows error " + std::to_string(GetLastError());
#else
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      // The module is left loaded, because the returned address is valid only while it is.
      if (void* address = dlsym(module, entry)) return address;
    }
    const char* errorText = dlerror();
    reason = errorText != nullptr ? errorText : "no entry point";
#endif
  }
  return nullptr;
}

}  // namespace vorlamm
