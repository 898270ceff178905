// The --json output: one JSON object on standard output, ending with a line
// feed, for scripts and CI.
#pragma once

#include <nlohmann/json.hpp>

namespace mtool {

void PrintJson(const nlohmann::ordered_json& object);

}  // namespace mtool
