#pragma once
// Notifiers for tests and benchmarks: one that records every notice, one that drops them.

#include <string>
#include <vector>

#include "core/notifier.h"

// Records every notice instead of showing it.
class RecordingNotifier : public vorlamm::Notifier {
 public:
  void notice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// Drops every notice, where a test or a benchmark has no use for them.
class SilentNotifier final : public vorlamm::Notifier {
 public:
  void notice(const std::string&) override {}
};
