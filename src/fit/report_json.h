#pragma once
// What the fits' JSON reports share. Private to the fitting library, which links
// nlohmann-json privately: no public header includes this one.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorlamm {

// A JSON object whose members keep the order they are added in.
using JsonObject = nlohmann::ordered_json;

// Returns the number, or null for a missing or non-finite one (JSON has no NaN).
JsonObject jsonNumber(std::optional<double> v);

// Returns the object on lines of its own, indented by two blanks.
std::string jsonText(const JsonObject& object);

}  // namespace vorlamm
