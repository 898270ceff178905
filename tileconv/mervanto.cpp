#include "tileconv/mervanto.h"

#include <algorithm>
#include <cstring>

#include "formats/mervanto_text.h"
#include "runtime/hex_text.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"

namespace tileconv {

namespace {

constexpr std::string_view kBanner = "MERVANTO v1.0 - Master System to Mega Drive tile converter";
constexpr std::string_view kUsageLine = "Usage: MERVANTO <tilecount> <infile> <outfile>";

// The longest word that exec hands to a program (MAX_ARG_STRLEN less its
// terminating zero); the label buffer holds one such word and the underscore.
constexpr size_t kLongestArgument = 131071;

constexpr std::string_view kSeparator = "\r\n* --------------------\r\n";

// Fetches the next batch of tiles: as many as are still to convert, at most
// a batch, never more. At the end of the file the batch holds the complete
// tiles that were there.
void FetchTiles(TileInput& input) {
    uint64_t wanted = input.tilesWanted > input.tilesFetched ? input.tilesWanted - input.tilesFetched : 1;
    size_t bytes = static_cast<size_t>(std::min(wanted, uint64_t{kBatchTiles})) * kSmsTileSize;
    size_t got = rt::ReadUpTo(input.file, std::span(input.data).first(bytes));
    if (got < bytes) input.ended = true;
    got -= got % kSmsTileSize;
    input.tilesFetched += got / kSmsTileSize;
    input.next = 0;
    input.filled = got;
}

// Hands out the next tile's 32 bytes; a file that holds no further complete
// tile stops the program with run-time error 100 (a short read), saying
// which tile (counting from 0) the file ends inside.
std::span<const uint8_t, kSmsTileSize> NextTile(TileInput& input) {
    if (input.next == input.filled && !input.ended) FetchTiles(input);
    if (input.next == input.filled) {
        rt::StopShortRead(input.file, rt::Inside{"tile", static_cast<int64_t>(input.tilesFetched)});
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
            int digit = hex::HexDigitValue(text[i]);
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
        // A control character (a line end above all) would end the label's
        // statement and start another in the assembler text.
        out[i + 1] = c == '-' || c == '.' || rt::IsControl(c) ? '_' : c;
    }
    return {out.data(), size + 1};
}

void FormatTileRows(std::span<const uint8_t, kSmsTileSize> tile, char* out) {
    for (size_t r = 0; r < 8; ++r) {
        uint32_t row = tiles::GenesisRow(&tile[4 * r]);
        std::memcpy(out, mervanto::kRowStart.data(), mervanto::kRowStart.size());
        char* digits = out + mervanto::kRowStart.size();
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k) std::memcpy(digits + 2 * k, hex::HexPairs[(row >> (8 * k)) & 255].data(), 2);
        digits[8] = '\r';
        digits[9] = '\n';
        out += kRowLineSize;
    }
}

void OpenTileInput(TileInput& input, const char* name, uint64_t tiles) {
    rt::Open(input.file, name, rt::Use::kRead);
    input.tilesWanted = tiles;
    input.tilesFetched = 0;
    input.ended = false;
    input.next = 0;
    input.filled = 0;
}

void ConvertTile(TileInput& input, rt::TextFile& output) {
    std::span<const uint8_t, kSmsTileSize> tile = NextTile(input);
    FormatTileRows(tile, rt::TextRoom(output, kTileTextSize));
}

int RunMervanto(int argc, char** argv) {
    if (argc < 4) {
        rt::ConsoleLine(kBanner);
        rt::ConsoleLine(kUsageLine);
        return Outcome::kUsage;
    }
    uint32_t n = TilesToConvert(ParseTileCount(argv[1]));

    static TileInput input;
    OpenTileInput(input, argv[2], n);
    // Creating the output would empty the input before a tile is read.
    if (rt::SameFile(input.file, argv[3])) {
        rt::ConsoleLine({"Error: ", rt::AsName(argv[3]), " is the input file."});
        return Outcome::kOutputIsInput;
    }
    static rt::TextFile output;
    rt::CreateText(output, argv[3]);

    rt::WriteLine(output, mervanto::kFirstLine);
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
        if (i > 0) std::memcpy(rt::TextRoom(output, kSeparator.size()), kSeparator.data(), kSeparator.size());
        ConvertTile(input, output);
    }

    rt::Close(input.file);
    rt::CloseText(output);
    return Outcome::kDone;
}

}  // namespace tileconv
