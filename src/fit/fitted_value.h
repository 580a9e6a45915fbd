#pragma once
// A quantity a fit determines, with its standard error when one could be computed.

#include <optional>

namespace vorlamm {

struct FittedValue {
  double value = 0;
  std::optional<double> error;
};

}  // namespace vorlamm
