#pragma once
// Shows a notice (the pivot warning, the point-count clamp) and returns once it is closed.

#include <string>

namespace vorlamm {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows the text modally and returns when the user has closed it.
  virtual void notice(const std::string& text) = 0;
};

}  // namespace vorlamm
