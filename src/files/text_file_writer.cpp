#include "text_file_writer.h"

#include <cerrno>

#include "io_error.h"
#include "regular_file.h"
#include "system_files.h"

namespace vorlamm {

TextFileWriter::TextFileWriter(const std::string& path) : path_(path) {
  checkPathLength(path_);
  OpenedFile opened = openRegularFileForWriting(path_);
  if (!opened.file.isOpen()) throw openError(opened, path_);
  clearSystemError();
  file_.reset(::fdopen(opened.file.get(), "wb"));
  if (file_ == nullptr) throw makeIoError(ioCodeFromErrno(errno != 0 ? errno : ENOMEM, path_), path_);
  opened.file.release();  // the stream owns the descriptor now
}

void TextFileWriter::fail(int err) {
  // The file keeps what the disk took; it is closed so that no handle outlives the error.
  file_.reset();
  throw makeIoError(ioCodeFromErrno(err, path_), path_);
}

void TextFileWriter::write(std::string_view text) {
  if (file_ == nullptr || text.empty()) return;
  clearSystemError();
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) fail(errno != 0 ? errno : EIO);
}

void TextFileWriter::close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_.release();
  clearSystemError();
  if (std::fclose(file) != 0) throw makeIoError(ioCodeFromErrno(errno != 0 ? errno : EIO, path_), path_);
}

}  // namespace vorlamm
