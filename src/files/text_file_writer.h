#pragma once
// Text written line by line, lines ending in CR LF: the interface the output file and the
// debug listing write through, and its implementation for a file on disk.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vorlamm {

// Where lines of text go.
class TextWriter {
 public:
  virtual ~TextWriter() = default;
  // Writes text without a line end.
  virtual void write(std::string_view text) = 0;
  // Writes text followed by CR LF.
  void writeLine(std::string_view text) {
    write(text);
    write("\r\n");
  }
};

// A text file created anew for writing. Errors of every call are I/O errors numbered as
// the Windows file calls number them. The file is closed by the destructor on every path;
// close() reports a failed close as an error.
class TextFileWriter final : public TextWriter {
 public:
  // Creates the file empty, replacing a regular file of the same name. A path over the
  // limit is refused before anything is created; a path naming a folder, FIFO, socket or
  // device is refused (code 5) without touching it.
  explicit TextFileWriter(const std::string& path);
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void write(std::string_view text) override;
  // Flushes and closes the file; a failure is an I/O error. Later calls do nothing.
  void close();
  bool isOpen() const noexcept { return file_ != nullptr; }
  const std::string& path() const noexcept { return path_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };

  [[noreturn]] void fail(int err);

  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace vorlamm
