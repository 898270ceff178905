// Fuzz target: any tile count text and input bytes, through a whole
// MERVANTO run.
//
// Input: the count text up to the first line feed, then the input file's
// name up to the second (letters, digits, a few punctuation and control
// characters are kept from it; a name beginning with "~" is left uncreated,
// and one beginning with "=" is also given as the output), then the input
// file's bytes.
//
// The count is checked against a model of the parsing rules written here,
// and the output file against the text that the pixel formulas give: the
// header, the label, and per tile its eight "dc.l" lines. An input that
// holds fewer tiles than asked stops with run-time error 100, and the output
// then holds at most the text for the tiles before.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/harness.h"
#include "runtime/hex_text.h"
#include "runtime/run_error.h"
#include "tileconv/mervanto.h"

namespace {

using fuzzrun::Mismatch;
using fuzzrun::RunOutcome;

const char* const kOutputName = "out.s";

// The count text as a number: blanks, one optional sign, then decimal
// digits or "$" and hexadecimal digits, and nothing else; 0 for any other
// text.
int32_t ModelCount(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    const std::string digits = text.substr(i);
    if (digits.empty()) return 0;
    const std::string allowed = hex ? "0123456789ABCDEFabcdef" : "0123456789";
    if (digits.find_first_not_of(allowed) != std::string::npos) return 0;
    const size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "" : digits.substr(first);
    if (hex) {
        if (significant.size() > 8) return 0;
        uint32_t bits = significant.empty() ? 0 : static_cast<uint32_t>(std::stoul(significant, nullptr, 16));
        if (sign < 0) bits = ~bits + 1u;
        return static_cast<int32_t>(bits);
    }
    if (significant.size() > 10) return 0;
    int64_t value = significant.empty() ? 0 : std::stoll(significant) * sign;
    if (value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

uint32_t ModelTiles(int32_t count) {
    int64_t r = ((int64_t{count} % 65536) + 65536) % 65536;
    return r >= 1 && r <= 32768 ? static_cast<uint32_t>(r) : 0;
}

// The pixel value of row r, column c of a Master System tile.
unsigned Pixel(const std::string& tile, int r, int c) {
    unsigned v = 0;
    for (int p = 0; p < 4; ++p)
        v |= ((static_cast<uint8_t>(tile[static_cast<size_t>(4 * r + p)]) >> (7 - c)) & 1u) << p;
    return v;
}

std::string TileText(const std::string& tile) {
    std::string text;
    for (int r = 0; r < 8; ++r) {
        text += "\tdc.l $";
        for (int c = 0; c < 8; ++c) text += hex::HexDigits[Pixel(tile, r, c)];
        text += "\r\n";
    }
    return text;
}

std::string Label(const std::string& name) {
    std::string label = "_" + name;
    for (size_t i = 1; i < label.size(); ++i) {
        const auto c = static_cast<unsigned char>(label[i]);
        if (c == '-' || c == '.' || c < 32 || c == 127) label[i] = '_';
    }
    return label;
}

// Keeps the name's characters that are harmless in a file name.
std::string FileName(const std::string& raw) {
    static const std::string kept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._:\\+~,=\t\r\x01\x1B\x7F";
    std::string name;
    for (char c : raw) {
        if (kept.find(c) != std::string::npos && name.size() < 40) name += c;
    }
    if (name.find_first_not_of('.') == std::string::npos) name = "t" + name;
    if (name == kOutputName) name = "in.s";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end1 = input.find('\n');
    std::string countText = input.substr(0, end1);
    countText = countText.substr(0, countText.find('\0'));
    std::string rest = end1 == std::string::npos ? "" : input.substr(end1 + 1);
    const size_t end2 = rest.find('\n');
    const std::string name = FileName(rest.substr(0, end2));
    const std::string tiles = end2 == std::string::npos ? "" : rest.substr(end2 + 1);
    const bool haveInput = name[0] != '~';
    const bool outputIsInput = name[0] == '=';
    const std::string outputName = outputIsInput ? name : kOutputName;

    // The parsing alone, in this process.
    const int32_t count = ModelCount(countText);
    RunOutcome none;
    if (tileconv::ParseTileCount(countText) != count) {
        Mismatch("ParseTileCount(\"" + fuzzrun::Escaped(countText) + "\")", none, std::to_string(count),
                 std::to_string(tileconv::ParseTileCount(countText)));
    }
    const uint32_t n = ModelTiles(count);
    if (tileconv::TilesToConvert(count) != n) {
        Mismatch("TilesToConvert(" + std::to_string(count) + ")", none, std::to_string(n),
                 std::to_string(tileconv::TilesToConvert(count)));
    }

    // The output is always made anew; an input of the same name as the last
    // run's is rewritten in place.
    fuzzrun::ClearWorkDir({haveInput ? std::string_view(name) : std::string_view()});
    if (haveInput) fuzzrun::WriteWorkFile(name, tiles);
    RunOutcome run = fuzzrun::RunProgram([&] {
        rt::SetProgramName("MERVANTO");
        std::string program = "MERVANTO", countArg = countText, nameArg = name, outArg = outputName;
        char* argv[] = {program.data(), countArg.data(), nameArg.data(), outArg.data(), nullptr};
        return tileconv::RunMervanto(4, argv);
    });

    const std::optional<std::string> out = fuzzrun::ReadWorkFile(kOutputName);
    if (!haveInput) {
        if (!run.halted || run.code != 2 || !fuzzrun::IsReport(run.out, 2) || out) {
            Mismatch("missing input", run, "run-time error 2, no output file", out ? "output file made" : "");
        }
        return 0;
    }
    if (outputIsInput) {
        std::string line = "Error: " + name + " is the input file.\r\n";
        for (size_t i = 7; i < line.size() - 2; ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (c < 32 || c == 127) line[i] = '?';
        }
        if (run.halted || run.code != 1 || run.out != line) Mismatch("output is the input", run, line, run.out);
        if (fuzzrun::ReadWorkFile(name) != tiles) Mismatch("input file was changed", run, "unchanged", "changed");
        return 0;
    }

    const std::string label = Label(name);
    std::string text = "; Generated by MERVANTO v1.0\r\n\r\n\t.globl " + label + "\r\n" + label + ":\r\n";
    const size_t available = tiles.size() / 32;
    for (size_t i = 0; i < n && i < available; ++i) {
        if (i > 0) text += "\r\n* --------------------\r\n";
        text += TileText(tiles.substr(32 * i, 32));
    }
    if (n <= available) {
        if (run.halted || run.code != 0 || !run.out.empty()) Mismatch("complete run", run, "exit 0", "");
        if (out != text) {
            Mismatch("output text", run, fuzzrun::Escaped(text, 1200), fuzzrun::Escaped(out.value_or("<none>"), 1200));
        }
    } else {
        if (!run.halted || run.code != 100 || !fuzzrun::IsReport(run.out, 100)) {
            Mismatch("short input", run, "run-time error 100", "");
        }
        std::string words = "MERVANTO: " + name;
        for (size_t i = 10; i < words.size(); ++i) {
            const auto c = static_cast<unsigned char>(words[i]);
            if (c < 32 || c == 127) words[i] = '?';
        }
        words += ": the file ends inside tile " + std::to_string(available) + " (run-time error 100)\n";
        if (run.err != words)
            Mismatch("words of a short input", run, fuzzrun::Escaped(words), fuzzrun::Escaped(run.err));
        // The separator before the tile that could not be read may be there.
        if (available > 0) text += "\r\n* --------------------\r\n";
        if (!out || text.compare(0, out->size(), *out) != 0 || out->size() > text.size()) {
            Mismatch("output of a short input", run, "a prefix of " + fuzzrun::Escaped(text, 1200),
                     fuzzrun::Escaped(out.value_or("<none>"), 1200));
        }
    }
    if (fuzzrun::ReadWorkFile(name) != tiles) Mismatch("input file was changed", run, "unchanged", "changed");
    return 0;
}
