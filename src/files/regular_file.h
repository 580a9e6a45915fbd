#pragma once
// Opening files so that nothing but a regular file is ever read or written, and the
// descriptor that owns an open file from the moment it exists.
//
// Opening never blocks: a FIFO without a writer, a terminal or a device would otherwise
// hold the program in open() or read() for ever. Whatever the path names is opened
// without blocking, its type is checked on the open descriptor, and anything but a
// regular file is refused before a byte of it is read or written.

#include <string>

#include "base/errors.h"

namespace vorlamm {

// An open file descriptor, closed when the object goes.
class FileDescriptor {
 public:
  FileDescriptor() noexcept = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const noexcept { return fd_; }
  bool isOpen() const noexcept { return fd_ >= 0; }
  // Gives up ownership and returns the descriptor.
  int release() noexcept;
  // Closes the descriptor; returns 0, or the errno of a failed close. Later calls return 0.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// What opening a file gave: an open regular file, or why there is none.
struct OpenedFile {
  FileDescriptor file;      // open when error is 0
  int error = 0;            // errno of the failed call
  bool notRegular = false;  // the path names a folder, FIFO, socket or device
};

// Opens an existing regular file for reading.
OpenedFile openRegularFileForReading(const std::string& path);

// Opens a regular file for writing, creating it (mode 0666 less the umask) or emptying
// one already there. An existing file of another kind is refused untouched.
OpenedFile openRegularFileForWriting(const std::string& path);

// Returns the I/O error of a failed open of `path`: code 5 for a file that is not a
// regular file, the code of the errno otherwise.
IoError openError(const OpenedFile& opened, const std::string& path);

// Returns the bytes of the regular file at `path`, opened as openRegularFileForReading
// opens it; a file that cannot be opened or read, or that is not a regular file, is a
// DataFileError naming the cause.
std::string readDataFile(const std::string& path);

}  // namespace vorlamm
