#pragma once
// Notices of a fit (pivot warnings of the exact model) collected so that each kind is
// shown once, with how often it came, when the fit is done.

#include <map>
#include <ostream>
#include <string>

#include "core/notifier.h"

namespace vorlamm {

class CountingNotifier final : public Notifier {
 public:
  void notice(const std::string& text) override { ++counts_[text]; }

  // Prints one line a kind of notice: "vorlamm-fit: notice (N times): text".
  void print(std::ostream& err) const {
    for (const auto& [text, count] : counts_) {
      err << "vorlamm-fit: notice" << (count > 1 ? " (" + std::to_string(count) + " times)" : "") << ": "
          << text << "\n";
    }
  }

 private:
  std::map<std::string, long> counts_;
};

}  // namespace vorlamm
