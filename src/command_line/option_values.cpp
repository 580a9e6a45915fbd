/*
 * Turns the text of an option into a checked number or list of names. Each refusal is an
 * OptionValueError that carries only what the option takes, leaving the full message to the
 * command line.
 */
#include "command_line/option_values.h"

#include <algorithm>

#include "files/number_syntax.h"

namespace vorlamm {

double parseNumberOption(const std::string& text, bool positive) {
  const ParsedReal parsed = parseFileReal(text);
  // Written as !(value > 0) rather than value <= 0, so that a NaN would be refused along with zero
  // and negative numbers.
  if (parsed.status != RealStatus::Ok || (positive && !(parsed.value > 0))) {
    throw OptionValueError(positive ? "a positive number" : "a number");
  }
  return parsed.value;
}

std::int32_t parseWholeNumberOption(const std::string& text, std::int32_t lowest) {
  const std::optional<std::int32_t> n = parseInteger32(text);
  if (!n || *n < lowest) throw OptionValueError("a whole number from " + std::to_string(lowest));
  return *n;
}

ValueHandler nameListOption(std::vector<std::string> names, std::function<void(const std::string&)> take) {
  std::string choices;
  for (const std::string& name : names) choices += name + ", ";
  // Drops the last ", ". `names` must hold at least one name, or the subtraction would wrap round.
  choices.resize(choices.size() - 2);
  choices += " or several separated by commas";
  return [names = std::move(names), take = std::move(take), choices](const std::string& list) {
    // Every name is checked before any is taken; "a,,b" and "a," hold an empty name.
    std::vector<std::string> taken;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = list.find(',', start);
      // For "shift,width" the comma at 5 gives "shift", then start is 6 and the rest, "width",
      // ends the loop.
      const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (std::find(names.begin(), names.end(), name) == names.end()) throw OptionValueError(choices);
      taken.push_back(name);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // A name given twice is passed to `take` twice.
    for (const std::string& name : taken) take(name);
  };
}

}  // namespace vorlamm
