#pragma once
// What differs between the platforms the tests run on, behind one set of helpers: the
// folder separator, a locale whose decimal mark is a comma, making a file read-only.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <io.h>
#endif

namespace platform {

// The separator the program joins folder and file names with.
#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// Returns a path written with "/" in the platform's separators.
inline std::string nativeSeparators(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kSeparator;
  }
  return path;
}

// The C library's name of a German locale (decimal comma).
#if defined(_WIN32)
inline constexpr const char* kCommaDecimalLocale = "German_Germany.1252";
#else
inline constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";
#endif

// Whether the platform's C runtime takes a locale for the C++ library too (mingw's
// libstdc++ knows only the "C" locale).
#if defined(_WIN32)
inline constexpr bool kCppLocales = false;
#else
inline constexpr bool kCppLocales = true;
#endif

inline std::filesystem::path nativePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Makes a file read-only: no write permission for anyone, or the read-only attribute.
inline void makeReadOnly(const std::string& path) {
#if defined(_WIN32)
  ::_wchmod(nativePath(path).c_str(), _S_IREAD);
#else
  ::chmod(path.c_str(), 0444);
#endif
}

// Makes a file writable again.
inline void makeWritable(const std::string& path) {
#if defined(_WIN32)
  ::_wchmod(nativePath(path).c_str(), _S_IREAD | _S_IWRITE);
#else
  ::chmod(path.c_str(), 0644);
#endif
}

}  // namespace platform
