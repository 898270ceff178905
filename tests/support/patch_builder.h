// Patch files for tests, built with the production encoder so that every
// test writes the format the way QUORVELT and mtool read it. The parameters
// let a test write what the encoder never would: a wrong magic or tag, any
// version, reserved bytes that are not zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/patch_format.h"

namespace testsupport {

inline std::string PatchHeaderBytes(int32_t version = patchfile::kWrittenVersion,
                                    std::string_view magic = patchfile::kMagic, char reserved = '\0') {
    patchfile::PatchHeader h{};
    for (size_t i = 0; i < h.magic.size() && i < magic.size(); ++i) h.magic[i] = static_cast<uint8_t>(magic[i]);
    h.version = version;
    h.reserved.fill(static_cast<uint8_t>(reserved));
    patchfile::HeaderBytes bytes = patchfile::EncodePatchHeader(h);
    return {bytes.begin(), bytes.end()};
}

inline std::string ChunkHeaderBytes(int32_t offset, int32_t length, std::string_view tag = patchfile::kDataTag,
                                    char reserved = '\0') {
    patchfile::ChunkHeader c = patchfile::MakeChunkHeader(offset, length);
    for (size_t i = 0; i < c.tag.size(); ++i) c.tag[i] = i < tag.size() ? static_cast<uint8_t>(tag[i]) : 0;
    c.reserved.fill(static_cast<uint8_t>(reserved));
    patchfile::HeaderBytes bytes = patchfile::EncodeChunkHeader(c);
    return {bytes.begin(), bytes.end()};
}

// A data chunk: its header and the data.
inline std::string ChunkBytes(int32_t offset, std::string_view data) {
    return ChunkHeaderBytes(offset, static_cast<int32_t>(data.size())) + std::string(data);
}

}  // namespace testsupport
