#include "formats/mervanto_text.h"

#include <cstring>

#include "runtime/hex_text.h"

namespace mervanto {

namespace {

constexpr size_t kTileRows = 8;

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The row of a "dc.l $XXXXXXXX" line (trimmed), or false for another line.
bool ParseRow(std::string_view line, uint32_t& row) {
    const std::string_view start = Trimmed(kRowStart);  // "dc.l $"
    const std::string_view directive = start.substr(0, start.find(' '));
    if (line.substr(0, directive.size()) != directive) return false;
    std::string_view rest = Trimmed(line.substr(directive.size()));
    if (rest.size() != 9 || rest[0] != '$') return false;
    row = 0;
    for (char c : rest.substr(1)) {
        const int digit = hex::HexDigitValue(c);
        if (digit < 0) return false;
        row = row << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// The other lines MERVANTO writes: the label's ".globl", the label itself,
// the separators, and comments.
bool IsOtherLine(std::string_view line) {
    return line.empty() || line.starts_with(".globl") || line.starts_with('*') || line.starts_with(';') ||
           line.ends_with(':');
}

}  // namespace

bool StartsAsMervantoText(std::span<const uint8_t> bytes) {
    if (bytes.size() < kFirstLine.size() || std::memcmp(bytes.data(), kFirstLine.data(), kFirstLine.size()) != 0)
        return false;
    const std::span<const uint8_t> after = bytes.subspan(kFirstLine.size());
    return after.empty() || after[0] == '\n' || (after[0] == '\r' && (after.size() == 1 || after[1] == '\n'));
}

TextRead ReadMervantoText(std::string_view text, std::vector<tiles::PixelTile>& tiles) {
    tiles::GenesisTile tile{};
    size_t rows = 0;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        uint32_t row = 0;
        if (ParseRow(line, row)) {
            for (size_t k = 0; k < 4; ++k) tile.bytes[4 * rows + k] = static_cast<uint8_t>(row >> (24 - 8 * k));
            if (++rows == kTileRows) {
                tiles::UnpackGenesisTile(tile, tiles.emplace_back());
                rows = 0;
            }
        } else if (!IsOtherLine(line)) {
            return {rows, lineNumber};
        }
    }
    return {rows, 0};
}

}  // namespace mervanto
