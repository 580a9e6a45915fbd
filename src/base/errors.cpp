#include "base/errors.h"

namespace vorlamm {

namespace {

const char* floatMessage(FloatFault fault) {
  switch (fault) {
    case FloatFault::InvalidOperation:
      return "不正な浮動小数点数演算命令";
    case FloatFault::DivisionByZero:
      return "0 による浮動小数点数除算";
    case FloatFault::Overflow:
      return "浮動小数点数のオーバーフロー";
  }
  return "";
}

// Returns the message of the innermost exception of a nested chain, or "" when the
// innermost one is not a std::exception.
std::string innermostMessage(const std::exception& error) {
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& inner) {
    return innermostMessage(inner);
  } catch (...) {
    return "";
  }
  return error.what();
}

}  // namespace

ConversionError ConversionError::notInteger(const std::string& fieldText) {
  return ConversionError("'" + fieldText + "' は整数ではありません");
}

ConversionError ConversionError::notReal(const std::string& fieldText) {
  return ConversionError("'" + fieldText + "' は浮動小数点数ではありません");
}

RangeError::RangeError() : Error("範囲チェックエラー") {}

TooManySitesError::TooManySitesError(int maxSites)
    : Error("サイト数が多すぎます (最大 " + std::to_string(maxSites) + ")") {}

FloatError::FloatError(FloatFault fault) : Error(floatMessage(fault)), fault_(fault) {}

SettingsWriteError::SettingsWriteError(const std::string& path) : Error(path + " に書き込めません") {}

DataFileError::DataFileError(const std::string& file, int line, const std::string& reason)
    : Error((line > 0 ? file + ":" + std::to_string(line) : file) + ": " + reason), line_(line) {}

std::string withFullStop(std::string text) {
  // UTF-8: the last byte of a multi-byte character is above 0x7F, so a Japanese
  // ending gains a full stop just as a letter does.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string errorBoxText(const std::exception& error) {
  std::string text = innermostMessage(error);
  if (text.empty()) text = error.what();
  return withFullStop(std::move(text));
}

}  // namespace vorlamm
