#include "spin_system_reader.h"

#include <cerrno>

#include "base/float_env.h"
#include "io_error.h"
#include "number_syntax.h"

namespace vorlamm {

namespace {
constexpr unsigned char kCtrlZ = 26;
constexpr unsigned char kLastSeparator = 32;
}  // namespace

SpinSystemReader::SpinSystemReader(const std::string& path) : path_(path) {
  checkPathLength(path_);
  errno = 0;
  file_ = std::fopen(path_.c_str(), "rb");
  if (file_ == nullptr) throw makeIoError(ioCodeFromErrno(errno, path_), path_);
  // Reading the first block here makes a folder given as the file fail at opening, as it
  // does where a folder cannot be opened as a file at all.
  fill();
}

SpinSystemReader::~SpinSystemReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool SpinSystemReader::fill() {
  if (ended_ || file_ == nullptr) return false;
  position_ = 0;
  errno = 0;
  length_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (length_ == 0) {
    ended_ = true;
    if (std::ferror(file_)) throw makeIoError(ioCodeFromErrno(errno != 0 ? errno : EIO, path_), path_);
    return false;
  }
  return true;
}

int SpinSystemReader::peek() {
  if (ended_) return kEnd;
  if (position_ >= length_ && !fill()) return kEnd;
  const unsigned char byte = buffer_[position_];
  if (byte == kCtrlZ) {
    ended_ = true;  // nothing after a Ctrl-Z byte is read
    return kEnd;
  }
  return byte;
}

std::string_view SpinSystemReader::nextToken(std::size_t limit) {
  int byte = peek();
  while (byte != kEnd && byte <= kLastSeparator) {
    advance();
    byte = peek();
  }
  std::size_t length = 0;
  while (length < limit && byte != kEnd && byte > kLastSeparator) {
    token_[length++] = static_cast<char>(byte);
    advance();
    byte = peek();
  }
  return {token_.data(), length};
}

std::int32_t SpinSystemReader::readInteger() {
  std::string_view token = nextToken(kIntegerTokenLength);
  if (token.empty()) return 0;
  // The token holds no blanks, so the integer syntax's leading blanks never apply here.
  std::optional<std::int32_t> value = parseInteger32(token);
  if (!value) throw makeIoError(kMalformedNumberCode, path_);
  return *value;
}

double SpinSystemReader::readReal() {
  std::string_view token = nextToken(kRealTokenLength);
  if (token.empty()) return 0;
  ParsedReal parsed = parseFileReal(token);
  switch (parsed.status) {
    case RealStatus::Ok: return parsed.value;
    case RealStatus::Overflow: throw FloatError(FloatFault::Overflow);
    case RealStatus::Malformed: break;
  }
  throw makeIoError(kMalformedNumberCode, path_);
}

void SpinSystemReader::dropLine() {
  for (int byte = peek(); byte != kEnd; byte = peek()) {
    advance();
    if (byte == '\n') return;
  }
}

void SpinSystemReader::close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) throw makeIoError(ioCodeFromErrno(errno != 0 ? errno : EIO, path_), path_);
}

}  // namespace vorlamm
