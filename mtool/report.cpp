#include "mtool/report.h"

#include <cstdio>
#include <cstring>

#include "runtime/hex_text.h"

namespace mtool {

Trouble::Trouble(std::string f, const std::string& reason) : std::runtime_error(reason), file(std::move(f)) {}

void ThrowErrno(const std::string& file, int err) { throw Trouble(file, std::strerror(err)); }

void Report(std::string_view file, std::string_view reason) {
    std::string line = "mtool: ";
    if (!file.empty()) {
        line += file;
        line += ": ";
    }
    line += reason;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Out(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

std::string Plural(uint64_t n, std::string_view word) {
    std::string text = std::to_string(n) + " ";
    text += word;
    if (n != 1) text += 's';
    return text;
}

std::string Hex32(uint32_t value) { return "0x" + std::string(hex::HexLong(value).view()); }

}  // namespace mtool
