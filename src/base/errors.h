#pragma once
// The errors the program raises on purpose. Each type builds its exact message from its
// data; the full stop of the error box is added where an error is shown, not here.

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
// The message is chosen by the code; makeIoError (files) holds the table.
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
  // The point-count field's text is not a 32-bit integer.
  static ConversionError notInteger(const std::string& fieldText);
  // A real field's text is not a real.
  static ConversionError notReal(const std::string& fieldText);

 private:
  using Error::Error;
};

// An array sized with a negative length.
class RangeError : public Error {
 public:
  RangeError();
};

// A spin system with more sites than the run's stores hold.
class TooManySitesError : public Error {
 public:
  explicit TooManySitesError(int maxSites);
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
  // `path` is named in the message as given.
  explicit SettingsWriteError(const std::string& path);
};

// A data file (a measured spectrum, a table of rates) that cannot be read as its format
// asks. The message is "FILE:LINE: reason", or "FILE: reason" when no line is at fault.
class DataFileError : public Error {
 public:
  // `line` counts from 1; 0 when no one line is at fault.
  DataFileError(const std::string& file, int line, const std::string& reason);
  int line() const noexcept { return line_; }

 private:
  int line_;
};

// A file that cannot be written, such as a spin system saved from the viewer. The message
// is "FILE: reason".
class FileWriteError : public Error {
 public:
  FileWriteError(const std::string& file, const std::string& reason) : Error(file + ": " + reason) {}
};

// Data that a fit cannot use: a window without measured points, too few points for the
// parameters, a unit that cannot be converted.
class FitInputError : public Error {
 public:
  using Error::Error;
};

// A broken internal precondition: a fault of the program, never of the user's input.
// It derives from std::logic_error, not from Error, so it is never taken for one of the
// errors a user is meant to see.
class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Returns the text of the error box for an exception: the message of the innermost
// nested exception unless that one is empty, with a full stop appended when the last
// character's code lies above that of ".".
std::string errorBoxText(const std::exception& error);

// Appends "." to a non-empty text whose last character's code is above that of ".".
std::string withFullStop(std::string text);

}  // namespace vorlamm
