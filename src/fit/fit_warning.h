#pragma once
// A warning a fit attaches to its result: something in the numbers a user should not
// trust without a look. Reports show every warning beside the result; a fit with
// warnings still reports its numbers.

#include <optional>
#include <string>

namespace vorlamm {

struct FitWarning {
  std::string code;                     // a fixed name for scripts: "misfit", "rate-at-limit", ...
  std::optional<std::string> spectrum;  // the file of the spectrum it concerns; none: the whole fit
  std::string message;                  // one sentence for the user, saying what to check
};

}  // namespace vorlamm
