// What check and apply tell about BINFILE and the result, for every patch
// format: the states' messages, and the sizes and CRC-32s they show.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "formats/patch_format.h"
#include "formats/patch_read.h"
#include "mtool/patch_read.h"

namespace mtool {

// The states, their names and the tests on them are the formats library's
// (formats/patch_read.h), shared with the web patch page.
using patchfile::Fits;
using patchfile::kStateNames;
using patchfile::Matches;
using patchfile::State;
using patchfile::StateOf;

// A CRC-32 as the messages and --json show it, for scripts to compare: 8
// upper-case hexadecimal digits.
std::string CrcText(uint32_t crc);
// "42 bytes, CRC-32 0A1B2C3D", as the messages name a file's contents.
std::string SizeAndCrc(int64_t size, uint32_t crc);
std::string SumText(const patchfile::FileSum& s);
nlohmann::ordered_json SumJson(const patchfile::FileSum& s);
nlohmann::ordered_json SizeAndCrcJson(int64_t size, uint32_t crc);

// The message for a binary file that is not the original the patch was made
// for.
void ReportState(const std::string& name, State state, const std::optional<patchfile::Sums>& sums,
                 const LayOverResult& lay);
// The result's size and CRC-32 and, when the patch has sums, whether it is
// the modified file.
std::string ResultText(const std::optional<patchfile::Sums>& sums, const LayOverResult& lay);

}  // namespace mtool
