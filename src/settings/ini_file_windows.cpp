// The settings file on Windows: wide paths, binary mode, an exclusively opened temporary
// file as the lock, and MoveFileExW to replace the file (rename() refuses to replace).
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "files/regular_file.h"
#include "files/system_files.h"
#include "settings/ini_file_store.h"

namespace vorlamm {

namespace {

namespace fs = std::filesystem;

// How long a save waits for another process's save of the same file to finish.
constexpr std::chrono::seconds kLockPatience{10};

// The one temporary file of a settings file, beside it: ".<name>.tmp".
fs::path temporaryFor(const fs::path& target) {
  fs::path name(L".");
  name += target.filename().wstring().substr(0, 200);
  name += L".tmp";
  return target.parent_path() / name;
}

// Opens the temporary file afresh for this process alone: no other process may open it
// while it is held, which makes the handle the lock. A file a killed save left behind is
// taken over and emptied; one that another save holds is waited for.
int openExclusiveTemporary(const fs::path& temporary) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = -1;
    const errno_t error =
        ::_wsopen_s(&fd, temporary.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (error == 0) return fd;
    if (_doserrno != ERROR_SHARING_VIOLATION) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int written = ::_write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::optional<std::string> readIniBytes(const std::string& path) {
  const OpenedFile opened = openRegularFileForReading(path);
  if (!opened.file.isOpen()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const int count = ::_read(opened.file.get(), buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

bool replaceIniFile(const std::string& path, const IniEdit& edit) {
  const fs::path target = filesystemPath(path);
  std::string bytes;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // MoveFileExW would replace a read-only file as readily as a writable one.
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) return false;
    std::optional<std::string> old = readIniBytes(path);
    if (!old) return false;
    bytes = std::move(*old);
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }

  const fs::path temporary = temporaryFor(target);
  const int fd = openExclusiveTemporary(temporary);
  if (fd < 0) return false;
  const bool written = writeAll(fd, edit(bytes)) && ::_commit(fd) == 0;
  const bool closed = ::_close(fd) == 0;
  // Write-through: the move is on the disk when the call returns.
  if (written && closed &&
      ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  ::DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace vorlamm
