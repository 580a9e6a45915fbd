#pragma once
// Reads numbers from a spin-system file strictly forward, byte for byte, without any
// character-set decoding and whatever the process locale:
// - every byte of value 32 or less separates numbers, across any number of line ends;
// - the file ends at its physical end or at its first Ctrl-Z byte (26);
// - a number is the run of bytes above 32 after the separators, cut after 32 characters
//   for an integer and 64 for a real, the byte that ends it left unread;
// - reading when only separators remain gives 0 without an error;
// - a malformed number is the I/O error 106; a real beyond the double range an overflow.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vorlamm {

class SpinSystemReader {
 public:
  // Opens the file; a path over the limit or a file that cannot be opened or read is an
  // I/O error.
  explicit SpinSystemReader(const std::string& path);
  ~SpinSystemReader();
  SpinSystemReader(const SpinSystemReader&) = delete;
  SpinSystemReader& operator=(const SpinSystemReader&) = delete;

  // Reads one integer.
  std::int32_t readInteger();
  // Reads one real.
  double readReal();
  // Consumes bytes up to and including the next LF, or to the end of the file. A CR by
  // itself does not end a line.
  void dropLine();
  // Closes the file. Later calls do nothing.
  void close();

 private:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kIntegerTokenLength = 32;
  static constexpr std::size_t kRealTokenLength = 64;

  int peek();
  void advance() { ++position_; }
  bool fill();
  // Skips separators and returns the next token, cut at `limit` characters; empty at the end.
  std::string_view nextToken(std::size_t limit);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::array<unsigned char, 65536> buffer_{};
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  std::array<char, kRealTokenLength> token_{};
};

}  // namespace vorlamm
