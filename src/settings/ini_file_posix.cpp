// The settings file on POSIX systems: descriptors, flock and rename.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "files/regular_file.h"
#include "settings/ini_file_store.h"

namespace vorlamm {

namespace {

namespace fs = std::filesystem;

// Reads a whole file; nothing when it is no regular file or cannot be opened or read.
// Plain system calls, since a stream buffer throws on a read error instead of reporting it.
std::optional<std::string> readRegularFile(const std::string& path) {
  const OpenedFile opened = openRegularFileForReading(path);
  if (!opened.file.isOpen()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(opened.file.get(), buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// The file a write replaces: a symbolic link is followed, so that the link stays and the
// file it names is replaced.
fs::path writeTarget(const std::string& path) {
  std::error_code error;
  if (fs::is_symlink(path, error)) {
    fs::path target = fs::weakly_canonical(path, error);
    if (!error) return target;
  }
  return path;
}

// Writes all bytes to an open descriptor.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The one temporary file of a settings file, beside it: ".<name>.tmp", the name shortened
// so that the temporary name stays within the usual 255-byte limit of a file name. One
// fixed name means that a save killed at any moment leaves at most this file behind.
fs::path temporaryFor(const fs::path& target) {
  // Appended piece by piece: GCC 12 at -O3 takes "." + std::string(...) for an
  // overlapping memcpy and warns (-Wrestrict) falsely.
  std::string name(1, '.');
  name += target.filename().string().substr(0, 200);
  name += ".tmp";
  return target.parent_path() / name;
}

// How long a save waits for another process's save of the same file to finish.
constexpr std::chrono::seconds kLockPatience{10};

// Creates the temporary file afresh and returns it locked (flock), the lock held until the
// descriptor closes. A temporary file already there is either left by a save that was
// killed, and is removed, or is being written by a save of another process, and is waited
// for. Whoever holds the lock on the file the name gives owns that name: a file is removed
// or written only under its lock, after checking that the name still gives it, so two
// saves never write into one file, and a waiting save never writes into the file that the
// save before it has just renamed into place. Returns a closed descriptor on failure.
FileDescriptor createLockedTemporary(const fs::path& temporary) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    // O_NOFOLLOW: a link put in the temporary file's place is never followed.
    errno = 0;
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    const bool created = file.isOpen();
    if (!created) {
      if (errno != EEXIST) return {};
      file = FileDescriptor(::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!file.isOpen()) {
        if (errno == ENOENT) continue;  // removed meanwhile by the save that held it
        return {};
      }
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(file.get(), &locked) != 0 || !S_ISREG(locked.st_mode)) return {};
    if (::lstat(temporary.c_str(), &named) != 0 || named.st_dev != locked.st_dev ||
        named.st_ino != locked.st_ino) {
      continue;  // no longer under the name: renamed into place or removed by its save
    }
    if (created) return file;
    // Left by a killed save: gone before a fresh one is made.
    if (::unlink(temporary.c_str()) != 0) return {};
  }
  return {};
}

// Writes the file `target` as `edit` makes it from the old bytes into the locked
// temporary file `file`, flushes it to the disk and renames it over the target, so that the
// target is always either the old or the new file in full. The new file takes over the old
// one's mode and, where the system lets it, its owner.
bool writeLocked(int file, const fs::path& temporary, const fs::path& target, const IniEdit& edit) {
  // The rename would replace a read-only file as readily as a writable one, so the file's
  // own permission is tested first. A file without any write permission counts as
  // read-only even for a user whom the system would let write it.
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return false;
  std::string bytes;
  if (exists) {
    if (!S_ISREG(existing.st_mode) || (existing.st_mode & 0222) == 0) return false;
    if (!FileDescriptor(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)).isOpen()) return false;
    // A file that cannot be read cannot be rewritten without losing its lines.
    std::optional<std::string> old = readRegularFile(target);
    if (!old) return false;
    bytes = std::move(*old);
    if (::fchmod(file, existing.st_mode & 07777) != 0) return false;
    if (::fchown(file, existing.st_uid, existing.st_gid) != 0) {
      // Keeping the owner needs privileges the program usually lacks; the file then
      // belongs to its writer, which changes nothing the program relies on.
    }
  }
  return writeAll(file, edit(bytes)) && ::fsync(file) == 0 &&
         ::rename(temporary.c_str(), target.c_str()) == 0;
}

}  // namespace

std::optional<std::string> readIniBytes(const std::string& path) { return readRegularFile(path); }

bool replaceIniFile(const std::string& path, const IniEdit& edit) {
  const fs::path target = writeTarget(path);
  const fs::path temporary = temporaryFor(target);
  // From reading the file to renaming the new one into place, the temporary file's lock is
  // held: a save of another process at the same moment neither tears the file nor loses
  // this key.
  FileDescriptor file = createLockedTemporary(temporary);
  if (!file.isOpen()) return false;
  const bool written = writeLocked(file.get(), temporary, target, edit);
  if (!written) ::unlink(temporary.c_str());
  return file.close() == 0 && written;
}

}  // namespace vorlamm
