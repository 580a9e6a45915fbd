#pragma once
// The window's fields as texts exactly as typed, with their first-start values. The
// window shows them, the settings file stores them, vorlamm-calc fills them from its
// options, and a calculation run converts them.

#include <string>

namespace vorlamm {

// Item index of the output style: 0 XY data, 1 spc file, -1 none selected.
inline constexpr int kStyleXy = 0;
inline constexpr int kStyleSpc = 1;

struct WindowFields {
  std::string inFile = "Spin.dat";
  std::string outFile = "Out.dat";
  std::string start = "-10.0";
  std::string last = "10.0";
  std::string point = "1000";
  std::string rate = "564.67";
  int outStyle = kStyleXy;
  bool debug = false;

  friend bool operator==(const WindowFields&, const WindowFields&) = default;
};

}  // namespace vorlamm
