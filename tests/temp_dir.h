#pragma once
// A fresh folder under the system's temporary folder, removed with its contents at the end.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "test_support.h"

class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("vorlamm-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // UTF-8, the program's own encoding of paths, on every platform.
  std::string str() const { return utf8(path_); }
  std::string file(const std::string& name) const { return utf8(path_ / native(name)); }

  // Writes bytes to a file in the folder and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / native(name), std::ios::binary);
    out << bytes;
    return file(name);
  }

  // Returns a file's bytes, or "<missing>" when it does not exist.
  std::string read(const std::string& name) const { return readBytes(file(name)); }

  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / native(name)); }

 private:
  static std::filesystem::path native(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
  }
  static std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }

  std::filesystem::path path_;
};
