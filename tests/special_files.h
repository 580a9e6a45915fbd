#pragma once
// Files that are not regular files, made for the tests that check they are refused, and
// the count of the process's open descriptors.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

// Makes a FIFO at `path`; nothing has it open.
inline std::string makeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + path);
  return path;
}

// A Unix-domain socket bound at a path, closed and removed at the end.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool bound = fd_ >= 0 && path.size() < sizeof address.sun_path &&
                       (std::memcpy(address.sun_path, path.c_str(), path.size() + 1),
                        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    if (!bound) {
      if (fd_ >= 0) ::close(fd_);
      throw std::runtime_error("cannot bind a socket at " + path);
    }
  }
  ~BoundSocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Returns how many descriptors the process has open (the listing's own included, which
// is the same at every call).
inline int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}
