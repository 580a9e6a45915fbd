/*
 * Turns bytes, either read from a file in blocks or held in memory by the caller, into numbers and
 * line texts. The reads look at the current byte with peek and step past it with advance; peek
 * calls fill once the available bytes are used up. Malformed numbers and failed reads are kept in
 * pendingCode_ until finishOperation throws them at the end of the public call. An overflowing
 * real is thrown at once instead.
 */
#include "spin_system_reader.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/float_env.h"
#include "io_error.h"
#include "number_syntax.h"
#include "system_files.h"

namespace vorlamm {

namespace {
constexpr unsigned char kCtrlZ = 26;
constexpr unsigned char kLastSeparator = 32;
}  // namespace

SpinSystemReader::SpinSystemReader(const std::string& path) : path_(path) {
  checkPathLength(path_);
  OpenedFile opened = openRegularFileForReading(path_);
  if (!opened.file.isOpen()) throw openError(opened, path_);
  file_ = std::move(opened.file);
  buffer_.resize(kBufferSize);
  // The buffer is not resized after this, so the pointer stays valid through every refill.
  bytes_ = buffer_.data();
}

// With file_ left closed, fill ends the input as soon as these bytes are used up.
SpinSystemReader::SpinSystemReader(std::string path, std::string_view bytes)
    : path_(std::move(path)),
      bytes_(reinterpret_cast<const unsigned char*>(bytes.data())),
      length_(bytes.size()) {}

bool SpinSystemReader::fill() {
  if (ended_ || !file_.isOpen()) {
    ended_ = true;
    return false;
  }
  position_ = 0;
  length_ = 0;
  for (;;) {
    clearSystemError();
    const ssize_t count = ::read(file_.get(), buffer_.data(), buffer_.size());
    if (count > 0) {
      length_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    // A failed read ends the input just as the end of the file does, so the rest of the operation
    // sees kEnd and the noted error surfaces when it finishes.
    ended_ = true;
    if (count < 0) noteError(ioCodeFromErrno(errno != 0 ? errno : EIO, path_));
    return false;
  }
}

int SpinSystemReader::peek() {
  if (ended_) return kEnd;
  if (position_ >= length_ && !fill()) return kEnd;
  const unsigned char byte = bytes_[position_];
  if (byte == kCtrlZ) {
    // The position stays on the Ctrl-Z, and ended_ makes every later peek return kEnd.
    ended_ = true;  // nothing after a Ctrl-Z byte is read
    return kEnd;
  }
  // An unsigned byte is 0 to 255 and so cannot be mistaken for kEnd, which is -1.
  return byte;
}

// The view points into token_ and holds only until the next call; the limit must not exceed that
// array's size. A run longer than the limit is not skipped: after 32 of 40 characters, the next
// token starts with the remaining 8.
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
  return {token_, length};
}

void SpinSystemReader::finishOperation() {
  if (pendingCode_ == 0) return;
  // The code is cleared before the throw, so the next operation does not report it again.
  throw makeIoError(std::exchange(pendingCode_, 0), path_);
}

std::int32_t SpinSystemReader::readInteger() {
  const std::string_view token = nextToken(kIntegerTokenLength);
  std::int32_t value = 0;
  if (!token.empty()) {
    // The token holds no blanks, so the integer syntax's leading blanks never apply here.
    const std::optional<std::int32_t> parsed = parseInteger32(token);
    if (parsed) {
      value = *parsed;
    } else {
      noteError(kMalformedNumberCode);
    }
  }
  finishOperation();
  return value;
}

double SpinSystemReader::readRealOfOperation() {
  const std::string_view token = nextToken(kRealTokenLength);
  if (token.empty()) return 0;
  const ParsedReal parsed = parseFileReal(token);
  switch (parsed.status) {
    case RealStatus::Ok:
      return parsed.value;
    // A float error stops the run at once, whatever the operation noted before.
    case RealStatus::Overflow:
      throw FloatError(FloatFault::Overflow);
    case RealStatus::Malformed:
      break;
  }
  noteError(kMalformedNumberCode);
  return 0;
}

double SpinSystemReader::readReal() {
  const double value = readRealOfOperation();
  finishOperation();
  return value;
}

void SpinSystemReader::readReals(std::span<double> values) {
  // A malformed number stores 0 and the loop goes on, leaving the position after the whole group.
  for (double& value : values) value = readRealOfOperation();
  finishOperation();
}

void SpinSystemReader::dropLine() {
  for (int byte = peek(); byte != kEnd; byte = peek()) {
    advance();
    if (byte == '\n') break;
  }
  finishOperation();
}

std::string SpinSystemReader::readLineRest() {
  std::string line;
  for (int byte = peek(); byte != kEnd; byte = peek()) {
    advance();
    // The LF is already consumed here, so the next read starts on the following line.
    if (byte == '\n') break;
    line += static_cast<char>(byte);
  }
  finishOperation();
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  // For " ab\r" the first kept index is 1 and the last 2, which gives a length of 2.
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

void SpinSystemReader::close() {
  // A descriptor that is not open closes with 0, so this does nothing for memory input or a second
  // call.
  const int error = file_.close();
  if (error != 0) throw makeIoError(ioCodeFromErrno(error, path_), path_);
}

}  // namespace vorlamm
