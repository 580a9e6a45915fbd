#pragma once
// The labelled data records of JCAMP-DX text: a line "##LABEL= value" and the lines after
// it up to the next label. Bruker's parameter files (procs, acqus) share the layout, with
// "##$NAME=" labels. "$$" starts a comment that runs to the end of its line.

#include <string>
#include <string_view>
#include <vector>

#include "spectra/text_lines.h"

namespace vorlamm {

struct JcampRecord {
  std::string_view label;       // as written, e.g. ".OBSERVE FREQUENCY" or "$SW_p"
  std::string key;              // the label as the format compares labels (see jcampKey)
  std::string_view value;       // the rest of the label's line, without comment and outer blanks
  std::vector<TextLine> lines;  // the lines after the label's line, without comments
  int line = 0;                 // the label's line number, from 1
};

// Returns a label as JCAMP-DX compares labels: letters in upper case, blanks, tabs, "-",
// "/" and "_" left out, so that "JCAMP-DX", "JCAMPDX" and "jcamp dx" are one label.
std::string jcampKey(std::string_view label);

// Returns the text before its first "$$".
std::string_view withoutComment(std::string_view text);

// Splits text into its records; the views point into `text`. Lines before the first label
// are left out. A label line without "=" is a DataFileError naming `file` and the line.
std::vector<JcampRecord> splitJcampRecords(std::string_view text, const std::string& file);

}  // namespace vorlamm
