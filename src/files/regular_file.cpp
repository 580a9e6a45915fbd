#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io_error.h"
#include "system_files.h"

namespace vorlamm {

namespace {

// Flags that a system may lack; where one is missing, what it guards against is too.
#ifdef O_NONBLOCK
constexpr int kNonBlocking = O_NONBLOCK;
#else
constexpr int kNonBlocking = 0;
#endif
#ifdef O_CLOEXEC
constexpr int kCloseOnExec = O_CLOEXEC;
#else
constexpr int kCloseOnExec = 0;
#endif
#ifdef O_NOCTTY
constexpr int kNoControllingTerminal = O_NOCTTY;
#else
constexpr int kNoControllingTerminal = 0;
#endif
#ifdef O_BINARY
constexpr int kBinary = O_BINARY;
#else
constexpr int kBinary = 0;
#endif

constexpr int kOpenFlags = kNonBlocking | kCloseOnExec | kNoControllingTerminal | kBinary;

OpenedFile failure(int error) {
  OpenedFile opened;
  opened.error = error != 0 ? error : EIO;
  return opened;
}

OpenedFile notRegularFile() {
  OpenedFile opened;
  opened.error = EACCES;
  opened.notRegular = true;
  return opened;
}

// Explains a failed open: a socket, or a FIFO opened for writing without a reader, fails
// with ENXIO instead of opening, and Windows refuses a folder with access denied.
OpenedFile failedOpen(int error, const std::string& path) {
  const bool refusedForItsKind = error == ENXIO || (kFoldersRefusedAtOpen && error == EACCES);
  if (refusedForItsKind && namesNonRegularFile(path)) return notRegularFile();
  return failure(error);
}

// Keeps an open descriptor when it names a regular file, and makes its reads and writes
// blocking again, as they are for any regular file.
OpenedFile keepIfRegular(FileDescriptor file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failure(errno);
  if (!S_ISREG(info.st_mode)) return notRegularFile();
#ifdef F_GETFL
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~kNonBlocking) != 0) return failure(errno);
#endif
  OpenedFile opened;
  opened.file = std::move(file);
  return opened;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::close() noexcept {
  if (fd_ < 0) return 0;
  const int fd = release();
  // A close that succeeds leaves errno as it was, so a stale value must not be taken
  // for this call's.
  clearSystemError();
  if (::close(fd) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

OpenedFile openRegularFileForReading(const std::string& path) {
  clearSystemError();
  FileDescriptor file(openPath(path, O_RDONLY | kOpenFlags));
  if (!file.isOpen()) return failedOpen(errno, path);
  return keepIfRegular(std::move(file));
}

OpenedFile openRegularFileForWriting(const std::string& path) {
  // Not O_TRUNC: the file is emptied only once it is known to be a regular file.
  clearSystemError();
  FileDescriptor file(openPath(path, O_WRONLY | O_CREAT | kOpenFlags, 0666));
  if (!file.isOpen()) return failedOpen(errno, path);
  OpenedFile opened = keepIfRegular(std::move(file));
  if (opened.file.isOpen() && ::ftruncate(opened.file.get(), 0) != 0) return failure(errno);
  return opened;
}

IoError openError(const OpenedFile& opened, const std::string& path) {
  if (opened.notRegular) return makeIoError(5, path);
  return makeIoError(ioCodeFromErrno(opened.error, path), path);
}

std::string readDataFile(const std::string& path) {
  const OpenedFile opened = openRegularFileForReading(path);
  if (opened.notRegular) throw DataFileError(path, 0, "is not a regular file");
  if (!opened.file.isOpen())
    throw DataFileError(path, 0, std::string("cannot be opened: ") + std::strerror(opened.error));
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(opened.file.get(), block, sizeof block);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw DataFileError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace vorlamm
