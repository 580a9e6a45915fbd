#pragma once

#include <string>
#include <vector>

#include "core/notifier.h"

// Records every notice instead of showing it.
class RecordingNotifier : public vorlamm::Notifier {
 public:
  void notice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};
