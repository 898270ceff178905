// Reading a patch as QUORVELT would, without applying it, and laying its
// chunks over a binary file to see what QUORVELT would make of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "formats/patch_format.h"
#include "mtool/io.h"

namespace mtool {

struct ChunkEntry {
    int32_t offset;
    int32_t length;
    int64_t dataAt;  // byte of the patch file where its data begins
};

struct PatchReport {
    bool headerRead = false;  // all 32 header bytes were there
    patchfile::PatchHeader header{};
    std::optional<patchfile::Sums> sums;
    std::vector<ChunkEntry> chunks;  // the chunks before any problem
    int64_t dataBytes = 0;
    patchfile::Problem problem = patchfile::Problem::kNone;
    size_t problemChunk = 0;  // the chunk concerned, counting from 1; 0 for the header
    int64_t problemAt = 0;    // byte of the patch file where it lies
    bool valid() const { return problem == patchfile::Problem::kNone; }
};

// Reads the whole patch front to back, stopping at the first problem where
// QUORVELT would stop.
PatchReport ReadPatch(InputFile& patch);

struct LayOverResult {
    patchfile::FileSum input;  // the binary file as it is (size cut to 32 bits)
    int64_t inputSize = 0;
    patchfile::FileSum result;  // what QUORVELT would make of it
    int64_t resultSize = 0;
};

// Streams `binary` with the chunks of a valid patch laid over it, as
// QUORVELT applies them (later chunks win, zeros where the file grows), and
// hands the result to `sink` block by block when one is given.
LayOverResult LayOver(InputFile& binary, InputFile& patch, const PatchReport& report,
                      const std::function<void(std::span<const uint8_t>)>& sink = {});

}  // namespace mtool
