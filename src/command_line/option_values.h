#pragma once
// Handlers for the kinds of value the programs' options take, each refusing what it
// cannot take with the one wording of the command line ("option '--rate' takes a positive
// number, not '-5'"). Numbers are read as the data files write them: "." as the decimal
// separator, whatever the locale.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"

namespace vorlamm {

// Returns the number `text` holds; throws OptionValueError ("a number", or with
// `positive` "a positive number") for anything else.
double parseNumberOption(const std::string& text, bool positive);

// Returns the whole number `text` holds; throws OptionValueError ("a whole number from
// N") for anything else and for a number below `lowest`.
std::int32_t parseWholeNumberOption(const std::string& text, std::int32_t lowest);

// Returns a handler that stores a number, any or above zero.
template <class Number>
ValueHandler numberOption(Number& number) {
  return [&number](const std::string& text) { number = parseNumberOption(text, false); };
}
template <class Number>
ValueHandler positiveNumberOption(Number& number) {
  return [&number](const std::string& text) { number = parseNumberOption(text, true); };
}

// Returns a handler that stores a whole number from `lowest` up.
template <class Integer>
ValueHandler wholeNumberOption(Integer& number, std::int32_t lowest) {
  return [&number, lowest](const std::string& text) {
    number = static_cast<Integer>(parseWholeNumberOption(text, lowest));
  };
}

// Returns a handler for a comma-separated list of names from `names`: it calls `take`
// with each name in the order given, and refuses an empty or unknown name ("shift, width
// or several separated by commas").
ValueHandler nameListOption(std::vector<std::string> names, std::function<void(const std::string&)> take);

}  // namespace vorlamm
