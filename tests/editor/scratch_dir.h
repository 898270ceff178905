// Test helpers of the editor's unit tests, which work in a folder of their
// own (testsupport::TempDir with FolderUse::kWorkIn: the editor names its
// files relative to the current folder): whole-file reads and writes of
// bytes and file modes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace editor_test {

using Bytes = std::vector<uint8_t>;

inline void WriteFile(const std::filesystem::path& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline unsigned ModeOf(const std::filesystem::path& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

// The bytes of a text, such as a mission entry of
// tests/support/mission_builder.h.
inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace editor_test
