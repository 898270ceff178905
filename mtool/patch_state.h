// What check and apply tell about BINFILE and the result, for every patch
// format: the states, their messages, and the sizes and CRC-32s they show.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "formats/patch_format.h"
#include "mtool/patch_read.h"

namespace mtool {

// What BINFILE is to a patch with sums: the original it was made for, the
// modified file it makes (already patched), a file the patch turns into the
// modified file all the same (one left half-patched, or one that differs
// only in bytes the patch writes), or none of these; unknown for a patch
// without sums.
enum class State { kOriginal, kPatched, kCompletes, kMismatch, kUnknown };

inline constexpr const char* kStateNames[] = {"original", "patched", "completes", "mismatch", "unknown"};

// A CRC-32 as the messages and --json show it, for scripts to compare: 8
// upper-case hexadecimal digits.
std::string CrcText(uint32_t crc);
// "42 bytes, CRC-32 0A1B2C3D", as the messages name a file's contents.
std::string SizeAndCrc(int64_t size, uint32_t crc);
std::string SumText(const patchfile::FileSum& s);
nlohmann::ordered_json SumJson(const patchfile::FileSum& s);
nlohmann::ordered_json SizeAndCrcJson(int64_t size, uint32_t crc);

bool Matches(int64_t size, uint32_t crc, const patchfile::FileSum& s);
State StateOf(const std::optional<patchfile::Sums>& sums, const LayOverResult& lay);
// The states in which the result is written without --force.
bool Fits(State state);
// The message for a binary file that is not the original the patch was made
// for.
void ReportState(const std::string& name, State state, const std::optional<patchfile::Sums>& sums,
                 const LayOverResult& lay);
// The result's size and CRC-32 and, when the patch has sums, whether it is
// the modified file.
std::string ResultText(const std::optional<patchfile::Sums>& sums, const LayOverResult& lay);

}  // namespace mtool
