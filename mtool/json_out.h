// The --json output: one JSON object on standard output, ending with a line
// feed, for scripts and CI.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace mtool {

void PrintJson(const nlohmann::ordered_json& object);

// A CRC-32 as scripts compare it: 8 upper-case hexadecimal digits.
std::string CrcText(uint32_t crc);

}  // namespace mtool
