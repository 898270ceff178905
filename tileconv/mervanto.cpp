#include "tileconv/mervanto.h"

#include <algorithm>
#include <cstring>

#include "common/hex_text.h"
#include "runtime/run_error.h"
#include "tileconv/mervanto_text.h"

namespace tileconv {

namespace {

constexpr std::string_view kBanner = "MERVANTO v1.0 - Master System to Mega Drive tile converter";
constexpr std::string_view kUsage = "Usage: MERVANTO <tilecount> <infile> <outfile>";

// The longest word that exec hands to a program (MAX_ARG_STRLEN less its
// terminating zero); the label buffer holds one such word and the underscore.
constexpr size_t kLongestArgument = 131071;

// The two digits of every byte value, taken from HexByte once, so that a
// row's eight digits are four lookups.
const std::array<hex::HexText<2>, 256> kHexPairs = [] {
    std::array<hex::HexText<2>, 256> pairs{};
    for (size_t b = 0; b < pairs.size(); ++b) pairs[b] = hex::HexByte(static_cast<uint8_t>(b));
    return pairs;
}();

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Hands out the next tile's 32 bytes, fetching a batch when none is left.
// When the file holds no further complete tile, exactly 32 bytes are asked
// for, so that a short file fails with run-time error 100 at the first
// incomplete tile.
std::span<const uint8_t, kSmsTileSize> NextTile(TileInput& input) {
    if (input.next == input.filled) {
        uint64_t known = input.tilesInFile > input.tilesFetched ? input.tilesInFile - input.tilesFetched : 0;
        uint64_t wanted = input.tilesWanted > input.tilesFetched ? input.tilesWanted - input.tilesFetched : 1;
        uint64_t count = std::min({known, wanted, uint64_t{kBatchTiles}});
        if (count == 0) count = 1;
        size_t bytes = static_cast<size_t>(count) * kSmsTileSize;
        rt::ReadBlock(input.file, std::span(input.data).first(bytes));
        input.tilesFetched += count;
        input.next = 0;
        input.filled = bytes;
    }
    std::span<const uint8_t, kSmsTileSize> tile(input.data.data() + input.next, kSmsTileSize);
    input.next += kSmsTileSize;
    return tile;
}

}  // namespace

int32_t ParseTileCount(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (i == text.size()) return 0;
        uint32_t value = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            int digit = HexDigitValue(text[i]);
            if (digit < 0) return 0;
            if (value != 0 || digit != 0) ++significant;
            if (significant > 8) return 0;
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        // The 32 bits are a signed number; the sign then negates it.
        if (negative) value = 0u - value;
        return static_cast<int32_t>(value);
    }
    if (i == text.size()) return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > int64_t{2147483648}) return 0;
    }
    if (negative) value = -value;
    if (value > int64_t{2147483647}) return 0;
    return static_cast<int32_t>(value);
}

uint32_t TilesToConvert(int32_t count) {
    uint32_t n = static_cast<uint32_t>(count) & 0xFFFFu;
    return n >= 1 && n <= 32768 ? n : 0;
}

std::string_view MakeLabel(std::string_view argument, std::span<char> out) {
    if (out.empty()) return {};
    size_t size = std::min(argument.size(), out.size() - 1);
    out[0] = '_';
    for (size_t i = 0; i < size; ++i) {
        char c = argument[i];
        out[i + 1] = c == '-' || c == '.' ? '_' : c;
    }
    return {out.data(), size + 1};
}

void FormatTileRows(const tiles::GenesisTile& tile, std::span<char, kTileTextSize> out) {
    char* line = out.data();
    for (size_t r = 0; r < 8; ++r) {
        std::memcpy(line, kRowStart.data(), kRowStart.size());
        char* digits = line + kRowStart.size();
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k) std::memcpy(digits + 2 * k, kHexPairs[tile.bytes[4 * r + k]].chars.data(), 2);
        digits[8] = '\r';
        digits[9] = '\n';
        line += kRowLineSize;
    }
}

void OpenTileInput(TileInput& input, const char* name, uint64_t tiles) {
    rt::Open(input.file, name);
    input.tilesInFile = static_cast<uint64_t>(rt::FileSize(input.file)) / kSmsTileSize;
    input.tilesWanted = tiles;
    input.tilesFetched = 0;
    input.next = 0;
    input.filled = 0;
}

void ConvertTile(TileInput& input, rt::TextFile& output) {
    tiles::SmsTile sms;
    std::span<const uint8_t, kSmsTileSize> bytes = NextTile(input);
    std::copy(bytes.begin(), bytes.end(), sms.bytes.begin());
    tiles::PixelTile pixels;
    tiles::DecodeSmsTile(sms, pixels);
    tiles::GenesisTile genesis;
    tiles::PackGenesisTile(pixels, genesis);
    std::array<char, kTileTextSize> text;
    FormatTileRows(genesis, text);
    rt::WriteText(output, {text.data(), text.size()});
}

int RunMervanto(int argc, char** argv) {
    rt::InstallBreakExit();

    if (argc < 4) {
        rt::ConsoleLine(kBanner);
        rt::ConsoleLine(kUsage);
        return 1;
    }
    uint32_t n = TilesToConvert(ParseTileCount(argv[1]));

    static TileInput input;
    OpenTileInput(input, argv[2], n);
    static rt::TextFile output;
    rt::CreateText(output, argv[3]);

    rt::WriteLine(output, kFirstLine);
    rt::WriteLine(output, "");

    // exec never hands over a longer word; the limit only keeps in-process
    // callers inside the buffer.
    static std::array<char, kLongestArgument + 1> labelChars;
    std::string_view label = MakeLabel(argv[2], labelChars);
    rt::WriteText(output, "\t.globl ");
    rt::WriteLine(output, label);
    rt::WriteText(output, label);
    rt::WriteLine(output, ":");

    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) {
            rt::WriteLine(output, "");
            rt::WriteLine(output, kSeparatorLine);
        }
        ConvertTile(input, output);
    }

    rt::Close(input.file);
    rt::CloseText(output);
    return 0;
}

}  // namespace tileconv
