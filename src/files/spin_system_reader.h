#pragma once
// Reads numbers from a spin-system file strictly forward, byte for byte, without any
// character-set decoding and whatever the process locale:
// - every byte of value 32 or less separates numbers, across any number of line ends;
// - the file ends at its physical end or at its first Ctrl-Z byte (26);
// - a number is the run of bytes above 32 after the separators, cut after 32 characters
//   for an integer and 64 for a real, the byte that ends it left unread;
// - reading when only separators remain gives 0 without an error;
// - a malformed number is the I/O error 106; a real beyond the double range an overflow.
//
// Each public call is one read operation. A malformed number or a failed read is reported
// when the operation is complete, so the later numbers of the same operation are still
// read (and an overflow among them stops the run first); the first such error of the
// operation is the one reported.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "regular_file.h"

namespace vorlamm {

class SpinSystemReader {
 public:
  // Opens the file; a path over the limit, a file that cannot be opened or one that is not
  // a regular file is an I/O error. Opening never blocks.
  explicit SpinSystemReader(const std::string& path);
  // Reads `bytes`, a file's content held in memory, which must outlive the reader. `path`
  // names the file in messages.
  SpinSystemReader(std::string path, std::string_view bytes);
  SpinSystemReader(const SpinSystemReader&) = delete;
  SpinSystemReader& operator=(const SpinSystemReader&) = delete;

  // Reads one integer.
  std::int32_t readInteger();
  // Reads one real.
  double readReal();
  // Reads values.size() reals in one operation.
  void readReals(std::span<double> values);
  // Consumes bytes up to and including the next LF, or to the end of the file. A CR by
  // itself does not end a line.
  void dropLine();
  // Consumes a line as dropLine does and returns its text before the LF, without the blanks
  // (spaces, tabs, a CR) at its ends.
  std::string readLineRest();
  // Closes the file. Later calls do nothing.
  void close();

 private:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kIntegerTokenLength = 32;
  static constexpr std::size_t kRealTokenLength = 64;
  static constexpr std::size_t kBufferSize = 65536;

  int peek();
  void advance() { ++position_; }
  bool fill();
  // Skips separators and returns the next token, cut at `limit` characters; empty at the end.
  std::string_view nextToken(std::size_t limit);
  // Reads one real; a malformed one gives 0 and is noted for the end of the operation.
  double readRealOfOperation();
  // Keeps the first error of the current operation.
  void noteError(int code) {
    if (pendingCode_ == 0) pendingCode_ = code;
  }
  // Ends an operation, throwing the error it noted.
  void finishOperation();

  std::string path_;
  FileDescriptor file_;                // open while a file is read; never for memory
  std::vector<unsigned char> buffer_;  // a file's bytes land here
  const unsigned char* bytes_ = nullptr;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  int pendingCode_ = 0;
  char token_[kRealTokenLength]{};
};

}  // namespace vorlamm
