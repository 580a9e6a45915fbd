#include "text_file_writer.h"

#include <cerrno>

#include "io_error.h"

namespace vorlamm {

TextFileWriter::TextFileWriter(const std::string& path) : path_(path) {
  checkPathLength(path_);
  errno = 0;
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) throw makeIoError(ioCodeFromErrno(errno, path_), path_);
}

TextFileWriter::~TextFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void TextFileWriter::fail(int err) {
  // The file keeps what the disk took; it is closed so that no handle outlives the error.
  std::FILE* file = file_;
  file_ = nullptr;
  if (file != nullptr) std::fclose(file);
  throw makeIoError(ioCodeFromErrno(err, path_), path_);
}

void TextFileWriter::write(std::string_view text) {
  if (file_ == nullptr || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno != 0 ? errno : EIO);
}

void TextFileWriter::writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

void TextFileWriter::close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) throw makeIoError(ioCodeFromErrno(errno != 0 ? errno : EIO, path_), path_);
}

}  // namespace vorlamm
