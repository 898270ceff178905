// Patch files for tests, written byte by byte from the format's layout and
// not through the code under test, so that a fault shared by QUORVELT's
// reader and mtool's writer (a byte order, a field's place) shows:
//
//   patch header, 32 bytes: 0..7 the magic "QUORVELT", 8..11 the version,
//                           12..31 reserved
//   chunk header, 32 bytes: 0..3 the tag "BIN_", 4..7 the offset, 8..11 the
//                           length, 12..31 reserved; then `length` data bytes
//
// every number a 32-bit little-endian integer. The parameters let a test
// write what a patch maker never would: a wrong magic or tag, any version,
// reserved bytes that are not zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// The four bytes of a 32-bit number, least significant first.
inline std::string LittleEndian32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>((v >> 24) & 0xFF)};
}

// `text` cut or filled with zero bytes to exactly `size` bytes.
inline std::string FixedField(std::string_view text, size_t size) {
    std::string field(text.substr(0, size));
    field.resize(size, '\0');
    return field;
}

inline std::string PatchHeaderBytes(int32_t version = 1, std::string_view magic = "QUORVELT", char reserved = '\0') {
    return FixedField(magic, 8) + LittleEndian32(version) + std::string(20, reserved);
}

inline std::string ChunkHeaderBytes(int32_t offset, int32_t length, std::string_view tag = "BIN_",
                                    char reserved = '\0') {
    return FixedField(tag, 4) + LittleEndian32(offset) + LittleEndian32(length) + std::string(20, reserved);
}

// A data chunk: its header and the data.
inline std::string ChunkBytes(int32_t offset, std::string_view data) {
    return ChunkHeaderBytes(offset, static_cast<int32_t>(data.size())) + std::string(data);
}

}  // namespace testsupport
