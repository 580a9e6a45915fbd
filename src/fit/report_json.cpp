/*
 * Makes the JSON numbers of a report and turns the finished object into text.
 */
#include "fit/report_json.h"

#include <cmath>

namespace vorlamm {

JsonObject jsonNumber(std::optional<double> v) {
  return v && std::isfinite(*v) ? JsonObject(*v) : JsonObject();
}

std::string jsonText(const JsonObject& object) {
  // The replace handler writes U+FFFD for invalid UTF-8 in a string, where the default handler
  // would throw.
  return object.dump(2, ' ', false, JsonObject::error_handler_t::replace) + "\n";
}

}  // namespace vorlamm
