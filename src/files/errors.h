#pragma once
// The errors a calculation run and the window can raise. Each carries its exact message;
// the full stop of the error box is added where an error is shown, not here.

#include <exception>
#include <stdexcept>
#include <string>

namespace vorlamm {

// Base of every error the program raises on purpose.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file cannot be opened, read or written, or a number in a text file is malformed.
class IoError : public Error {
 public:
  IoError(int code, const std::string& message) : Error(message), code_(code) {}
  // Returns the Windows-numbered code that chose the message (106 for a malformed number).
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A window field is not a valid number.
class ConversionError : public Error {
 public:
  using Error::Error;
};

// An array sized with a negative length, or a spin system too large for the run's stores.
class RangeError : public Error {
 public:
  using Error::Error;
};

enum class FloatFault { InvalidOperation, DivisionByZero, Overflow };

// An invalid operation, a division of a non-zero number by zero, or an overflow.
class FloatError : public Error {
 public:
  explicit FloatError(FloatFault fault);
  FloatFault fault() const noexcept { return fault_; }

 private:
  FloatFault fault_;
};

// The settings file cannot be written.
class SettingsWriteError : public Error {
 public:
  using Error::Error;
};

// Message of a range error for a negative array length.
inline constexpr const char* kRangeCheckMessage = "範囲チェックエラー";

// Returns the text of the error box for an exception: the message of the innermost
// nested exception unless that one is empty, with a full stop appended when the last
// character's code lies above that of ".".
std::string errorBoxText(const std::exception& error);

// Appends "." to a non-empty text whose last character's code is above that of ".".
std::string withFullStop(std::string text);

}  // namespace vorlamm
