#include "io_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vorlamm {

IoError makeIoError(int code, const std::string& path) {
  switch (code) {
    case 2: return IoError(code, "指定されたファイルが見つかりません");
    case 3: return IoError(code, "不正なファイル名 - " + path);
    case 4: return IoError(code, "開かれたファイルが多すぎます。");
    case 5: return IoError(code, "ファイルへのアクセスが拒否されました");
    case kMalformedNumberCode: return IoError(code, "入力値が数値ではありません");
    default: return IoError(code, "I/O エラー " + std::to_string(code));
  }
}

namespace {

// A missing file is code 2 when its folder exists, code 3 when the folder is missing.
int missingFileCode(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) return 2;
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? 2 : 3;
}

}  // namespace

int ioCodeFromErrno(int err, const std::string& path) {
  switch (err) {
    case ENOENT: return missingFileCode(path);
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    case EMFILE:
    case ENFILE: return 4;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return 112;
    default: return err;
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
  if (pathLength(path) > kMaxPathLength) throw makeIoError(3, path);
}

}  // namespace vorlamm
