/*
 * Hides the platform differences in opening and examining files, and keeps the error codes of the
 * last failed call intact where a caller still has to read them.
 */
#include "system_files.h"

#include <fcntl.h>

#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

namespace vorlamm {

std::filesystem::path filesystemPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool namesNonRegularFile(const std::string& path) {
  // The status query may overwrite the error codes, so they are saved first and put back after it.
  const int savedErrno = errno;
#if defined(_WIN32)
  const unsigned long savedSystem = _doserrno;
#endif
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(filesystemPath(path), error);
  errno = savedErrno;
#if defined(_WIN32)
  _doserrno = savedSystem;
#endif
  // A path that is missing or cannot be examined gives false.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

#if defined(_WIN32)

int openPath(const std::string& path, int flags, int mode) {
  return ::_wopen(filesystemPath(path).c_str(), flags | O_BINARY | O_NOINHERIT, mode);
}

void clearSystemError() {
  errno = 0;
  _doserrno = 0;
  ::SetLastError(0);
}

#else

int openPath(const std::string& path, int flags, int mode) { return ::open(path.c_str(), flags, mode); }

void clearSystemError() { errno = 0; }

#endif

}  // namespace vorlamm
