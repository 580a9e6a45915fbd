#include "io_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <stdlib.h>
#endif

#include "system_files.h"

namespace vorlamm {

IoError makeIoError(int code, const std::string& path) {
  switch (code) {
    case kFileNotFoundCode:
      return IoError(code, "指定されたファイルが見つかりません");
    case kPathNotFoundCode:
      return IoError(code, "不正なファイル名 - " + path);
    case kTooManyOpenFilesCode:
      return IoError(code, "開かれたファイルが多すぎます。");
    case kAccessDeniedCode:
      return IoError(code, "ファイルへのアクセスが拒否されました");
    case kMalformedNumberCode:
      return IoError(code, "入力値が数値ではありません");
    default:
      return IoError(code, "I/O エラー " + std::to_string(code));
  }
}

namespace {

// A missing file is code 2 when its folder exists, code 3 when the folder is missing.
int missingFileCode(const std::string& path) {
  std::filesystem::path folder = filesystemPath(path).parent_path();
  if (folder.empty()) return kFileNotFoundCode;
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? 2 : 3;
}

}  // namespace

int ioCodeFromErrno(int err, const std::string& path) {
#if defined(_WIN32)
  // The runtime's errno folds many system errors into one ("?" in a name and a bad
  // handle are both EINVAL, a locked file is EACCES); the system's own code is the one
  // the messages are numbered by.
  const unsigned long system = _doserrno;
  if (system == 206) return kPathNotFoundCode;   // ERROR_FILENAME_EXCED_RANGE: a path too long
  if (system == 39) return kDiskFullCode;  // ERROR_HANDLE_DISK_FULL: the disk is full
  if (system != 0) return static_cast<int>(system);
#endif
  switch (err) {
    case ENOENT:
      return missingFileCode(path);
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFoundCode;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kAccessDeniedCode;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFilesCode;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kDiskFullCode;
    default:
      return err;
  }
}

std::size_t pathLength(const std::string& path) {
  std::size_t characters = 0;
  for (unsigned char byte : path) {
    if ((byte & 0xC0) != 0x80) ++characters;  // continuation bytes belong to the previous one
  }
  return characters;
}

void checkPathLength(const std::string& path) {
  if (pathLength(path) > kMaxPathLength) throw makeIoError(kPathNotFoundCode, path);
}

}  // namespace vorlamm
