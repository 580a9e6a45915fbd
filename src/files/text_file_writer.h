#pragma once
// A text file created anew for writing, whose lines end in CR LF. Errors of every call are
// I/O errors numbered as the Windows file calls number them. The file is closed by the
// destructor on every path; close() reports a failed close as an error.

#include <cstdio>
#include <string>
#include <string_view>

namespace vorlamm {

class TextFileWriter {
 public:
  // Creates the file empty, replacing one of the same name. A path over the limit is
  // refused before anything is created.
  explicit TextFileWriter(const std::string& path);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  // Writes text without a line end.
  void write(std::string_view text);
  // Writes text followed by CR LF.
  void writeLine(std::string_view text);
  // Flushes and closes the file; a failure is an I/O error. Later calls do nothing.
  void close();
  bool isOpen() const noexcept { return file_ != nullptr; }
  const std::string& path() const noexcept { return path_; }

 private:
  [[noreturn]] void fail(int err);

  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace vorlamm
