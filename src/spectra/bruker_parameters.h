#pragma once
// The parameters of a Bruker parameter file (procs, acqus): its "##$NAME= value" lines.
// Names are compared exactly as written ("SW_p", "NC_proc"); a value is the rest of its
// line, so an array parameter, whose values follow on the next lines, reads as its size
// "(0..15)" and is no number.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorlamm {

class BrukerParameters {
 public:
  // Parses a parameter file's text; `file` names it in errors.
  BrukerParameters(std::string_view text, std::string file);

  // Returns whether the file sets the parameter.
  bool has(const std::string& name) const { return entries_.count(name) != 0; }

  // Returns a parameter's value as a finite real; a missing or malformed value is a
  // DataFileError naming the file, the parameter and its line.
  double real(const std::string& name) const;

  // Returns a parameter's value as a decimal integer, with the errors of real().
  std::int64_t integer(const std::string& name) const;

  // Returns the real value when the file sets the parameter, with the errors of real().
  std::optional<double> optionalReal(const std::string& name) const;

  // Returns a text value without the "<" and ">" around it, or nothing when unset.
  std::optional<std::string> text(const std::string& name) const;

  // Returns the line that sets the parameter, or 0 when none does.
  int lineOf(const std::string& name) const;

  const std::string& file() const noexcept { return file_; }

 private:
  struct Entry {
    std::string value;
    int line = 0;
  };
  const Entry& entry(const std::string& name) const;
  [[noreturn]] void malformed(const std::string& name, const Entry& entry, const char* what) const;

  std::string file_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace vorlamm
