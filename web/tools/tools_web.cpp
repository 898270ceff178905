// The patch page's and the tile page's work, compiled to WebAssembly and run
// in a Web Worker (tools-worker.js): what `mtool patch` and `mtool tiles`
// do, on the same formats library. The files stay in the browser: the
// module reads them through tools_library.js (mt_read, synchronous reads of
// the page's File objects) and hands results back as bytes in its memory,
// or block by block (mt_sink).
//
// Every function is exported by name (web/CMakeLists.txt); a failure leaves
// its words in mt_message().
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/vga.h"
#include "editor/graphics.h"
#include "formats/patch_codec.h"
#include "formats/patch_create.h"
#include "formats/patch_read.h"
#include "formats/tile_input.h"
#include "formats/tile_output.h"
#include "runtime/hex_text.h"

// tools_library.js.
extern "C" {
// Reads `length` bytes of file `file` (0, 1, ...: as the worker numbered
// them) from byte `pos` into `into`; the count read, fewer only at its end.
double mt_read(int file, double pos, uint8_t* into, double length);
// The next block of a result.
void mt_sink(const uint8_t* data, double length);
// `done` of `total` bytes of work.
void mt_progress(double done, double total);
}

namespace {

std::string message;
std::vector<uint8_t> result;

// A page's file read through mt_read: in turn through a buffer of its own,
// by place straight.
class PageFile final : public patchfile::ByteReader {
  public:
    PageFile(int file, int64_t size) : file_(file), size_(size), buffer_(kBuffer) {}

    size_t ReadFull(std::span<uint8_t> buf) override {
        size_t got = 0;
        while (got < buf.size()) {
            if (at_ == filled_) {
                if (!Fill()) break;
            }
            const size_t n = std::min(buf.size() - got, filled_ - at_);
            std::memcpy(buf.data() + got, buffer_.data() + at_, n);
            at_ += n;
            got += n;
        }
        return got;
    }

    int64_t Skip(int64_t n) override {
        const int64_t inBuffer = std::min<int64_t>(n, static_cast<int64_t>(filled_ - at_));
        at_ += static_cast<size_t>(inBuffer);
        const int64_t rest = std::min(n - inBuffer, size_ - next_);
        next_ += rest;
        return inBuffer + rest;
    }

    void ReadAt(int64_t pos, std::span<uint8_t> buf) override {
        mt_read(file_, static_cast<double>(pos), buf.data(), static_cast<double>(buf.size()));
    }

  private:
    static constexpr size_t kBuffer = size_t{1} << 20;

    bool Fill() {
        const size_t n = static_cast<size_t>(std::min<int64_t>(kBuffer, size_ - next_));
        if (n == 0) return false;
        filled_ =
            static_cast<size_t>(mt_read(file_, static_cast<double>(next_), buffer_.data(), static_cast<double>(n)));
        next_ += static_cast<int64_t>(filled_);
        at_ = 0;
        return filled_ > 0;
    }

    int file_;
    int64_t size_;
    int64_t next_ = 0;  // the byte of the file behind the buffer
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
    size_t filled_ = 0;
};

// The patch as it is made, in memory.
class MemorySink final : public patchfile::PatchSink {
  public:
    explicit MemorySink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void Write(std::span<const uint8_t> data) override { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void WriteAt(uint64_t pos, std::span<const uint8_t> data) override {
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    uint64_t size() const override { return bytes_.size(); }

  private:
    std::vector<uint8_t>& bytes_;
};

// ---- patches

struct Checked {
    patchcodec::Format format = patchcodec::Format::kQuorvelt;
    patchfile::PatchReport report;
    std::optional<patchfile::LayOverResult> lay;
    std::optional<patchfile::State> state;
};
Checked checked;

std::string Hex(uint32_t value) { return std::string(hex::HexLong(value).view()); }

std::string SizeAndCrc(int64_t size, uint32_t crc) { return std::to_string(size) + " bytes, CRC-32 " + Hex(crc); }

// The patch's header and chunks, as `mtool patch info` lists them.
std::string InfoText(const patchfile::PatchReport& r) {
    const bool magic = r.headerRead && patchfile::CheckPatchHeader(r.header) != patchfile::Problem::kNotAPatch;
    std::string text = magic ? "QUORVELT patch, version " + std::to_string(r.header.version) : "not a QUORVELT patch";
    text += "\nchunks: " + std::to_string(r.chunks.size()) + ", data bytes: " + std::to_string(r.dataBytes) + "\n";
    for (const patchfile::ChunkEntry& c : r.chunks) {
        const uint32_t first = static_cast<uint32_t>(c.offset);
        const uint32_t last = first + static_cast<uint32_t>(c.length) - 1;
        const std::string range = c.length > 0 ? "0x" + Hex(first) + "-0x" + Hex(last) : std::string("no bytes");
        text += "  offset 0x" + Hex(first) + "  length " + std::to_string(c.length) + "  " + range + "\n";
    }
    if (r.sums) {
        text += "original: " + SizeAndCrc(r.sums->original.size, r.sums->original.crc32) + "\n";
        text += "modified: " + SizeAndCrc(r.sums->modified.size, r.sums->modified.crc32) + "\n";
    } else {
        text += "sums: none\n";
    }
    text += r.valid() ? "valid: QUORVELT accepts this patch" : "valid: no, " + patchfile::ProblemText(r);
    return text;
}

// The patch being made.
std::unique_ptr<MemorySink> patchSink;
std::unique_ptr<patchfile::PatchMaker> patchMaker;
std::vector<uint8_t> patchBytes;

// ---- tiles

tiles::TileList tileList;

tiles::Colours EditorColours() {
    tiles::Colours colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        const display::PaletteEntry& e = editor::kEditorPalette[i];
        colours[i] = uint32_t{display::DacLevelTo8Bit(e.red)} << 16 | uint32_t{display::DacLevelTo8Bit(e.green)} << 8 |
                     display::DacLevelTo8Bit(e.blue);
    }
    return colours;
}

// The whole of a page's file, which the page keeps below 256 MiB.
std::vector<uint8_t> WholeFile(int file, double size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    bytes.resize(static_cast<size_t>(mt_read(file, 0, bytes.data(), size)));
    return bytes;
}

// The most a BPS patch may make here: what the page takes as input.
constexpr uint64_t kMostBuilt = uint64_t{256} << 20;

// mt_patch_check for an IPS or BPS patch, as `mtool patch check` reads it:
// whole, and applied in memory.
int CheckForeign(patchcodec::Format format, double binarySize, double patchSize, int apply) {
    checked.format = format;
    const std::vector<uint8_t> bytes = WholeFile(1, patchSize);
    const patchcodec::Decoded d = patchcodec::Decode(format, bytes);
    message = patchcodec::InfoText(d);
    if (!d.valid()) return 0;
    if (format == patchcodec::Format::kBps && d.bps.targetSize > kMostBuilt) {
        message += "\nmakes a file of " + std::to_string(d.bps.targetSize) + " bytes, more than this page builds (" +
                   std::to_string(kMostBuilt) + ")";
        return 0;
    }
    const std::vector<uint8_t> input = WholeFile(0, binarySize);
    const patchcodec::Applied a = patchcodec::ApplyAndCheck(d, bytes, input);
    const double total = std::max(static_cast<double>(a.result.size()), 1.0);
    if (apply != 0) {
        for (size_t at = 0; at < a.result.size(); at += patchfile::kCreateBlock) {
            const size_t n = std::min(patchfile::kCreateBlock, a.result.size() - at);
            mt_sink(a.result.data() + at, static_cast<double>(n));
            mt_progress(static_cast<double>(at + n), total);
        }
    }
    mt_progress(total, total);
    checked.lay = a.lay;
    checked.state = a.state;
    return 1;
}

const uint8_t* Result(std::span<const uint8_t> bytes) {
    result.assign(bytes.begin(), bytes.end());
    return result.data();
}

}  // namespace

extern "C" {

const char* mt_message() { return message.c_str(); }
const uint8_t* mt_result() { return result.data(); }
double mt_result_size() { return static_cast<double>(result.size()); }
void mt_result_free() { std::vector<uint8_t>().swap(result); }

// `mtool patch create`, in two steps that several workers share: each
// scans pieces of both files (mt_patch_scan: the blocks' CRC-32s and the
// runs that must be written), and one makes the patch of the scanned pieces
// in order (mt_patch_begin, mt_patch_feed, mt_patch_finish).
//
// A scan's account, in mt_result, is 32-bit words, for each 64 KiB block of
// MODIFIED's piece: ORIGINAL's length in the block, MODIFIED's, both
// CRC-32s, the number of runs, then each run's start and end.
int mt_patch_scan(const uint8_t* original, double originalLength, const uint8_t* modified, double modifiedLength,
                  int sums) {
    const size_t lengths[2] = {static_cast<size_t>(originalLength), static_cast<size_t>(modifiedLength)};
    std::vector<uint32_t> account;
    std::vector<patchfile::Run> runs;
    for (size_t at = 0; at < lengths[1]; at += patchfile::kCreateBlock) {
        const size_t fromA = std::min(at, lengths[0]);
        const std::span<const uint8_t> a(original + fromA, std::min(patchfile::kCreateBlock, lengths[0] - fromA));
        const std::span<const uint8_t> b(modified + at, std::min(patchfile::kCreateBlock, lengths[1] - at));
        uint32_t crc[2];
        patchfile::ScanBlock(a, b, sums != 0, runs, crc);
        account.insert(account.end(), {static_cast<uint32_t>(a.size()), static_cast<uint32_t>(b.size()), crc[0], crc[1],
                                       static_cast<uint32_t>(runs.size())});
        for (const patchfile::Run& r : runs) account.insert(account.end(), {r.start, r.end});
    }
    Result({reinterpret_cast<const uint8_t*>(account.data()), account.size() * sizeof(uint32_t)});
    return 1;
}

void mt_patch_begin(int sums) {
    patchMaker.reset();
    std::vector<uint8_t>().swap(patchBytes);
    patchSink = std::make_unique<MemorySink>(patchBytes);
    patchMaker = std::make_unique<patchfile::PatchMaker>(*patchSink, sums != 0);
}

// The piece of MODIFIED at byte `pos`, of `blocks` blocks, with its scan's
// account: 0 and mt_message when the patch cannot be made.
int mt_patch_feed(double pos, const uint8_t* modified, const uint32_t* account, int blocks) {
    try {
        std::vector<patchfile::Run> runs;
        for (int k = 0; k < blocks; ++k) {
            const size_t at = static_cast<size_t>(k) * patchfile::kCreateBlock;
            const uint32_t lengthA = account[0], lengthB = account[1], crcA = account[2], crcB = account[3];
            const uint32_t count = account[4];
            account += 5;
            runs.resize(count);
            for (uint32_t i = 0; i < count; ++i, account += 2) runs[i] = {account[0], account[1]};
            patchMaker->Add(static_cast<int64_t>(pos) + static_cast<int64_t>(at), {modified + at, lengthB}, runs,
                            lengthA, crcA, crcB);
        }
        return 1;
    } catch (const patchfile::OutOfReach& e) {
        message = e.what();
        return 0;
    }
}

// The patch in mt_result and its summary in mt_message.
int mt_patch_finish() {
    try {
        const patchfile::PatchStats stats = patchMaker->Finish();
        message = std::to_string(stats.chunks) + (stats.chunks == 1 ? " chunk, " : " chunks, ") +
                  std::to_string(stats.dataBytes) + " data bytes, " + std::to_string(stats.patchBytes) +
                  " bytes in all";
        patchMaker.reset();
        result.swap(patchBytes);
        std::vector<uint8_t>().swap(patchBytes);
        return 1;
    } catch (const patchfile::OutOfReach& e) {
        message = e.what();
        return 0;
    }
}

// Reads the patch (file 1) and lays it over BINFILE (file 0) as `mtool
// patch check` does; `apply`: the result goes to mt_sink block by block.
// The info text in mt_message; then mt_patch_state.
int mt_patch_check(double binarySize, double patchSize, int apply) {
    checked = {};
    std::vector<uint8_t> head(static_cast<size_t>(std::min(patchSize, double{patchcodec::kMagicBytes})));
    mt_read(1, 0, head.data(), static_cast<double>(head.size()));
    const std::optional<patchcodec::Format> format = patchcodec::Recognize(head);
    if (format && *format != patchcodec::Format::kQuorvelt) return CheckForeign(*format, binarySize, patchSize, apply);
    PageFile patch(1, static_cast<int64_t>(patchSize));
    checked.report = patchfile::ReadPatch(patch);
    message = InfoText(checked.report);
    if (!checked.report.valid()) return 0;
    PageFile binary(0, static_cast<int64_t>(binarySize));
    double done = 0;
    const double total = std::max(binarySize, 1.0);
    checked.lay = patchfile::LayOver(binary, patch, checked.report, [&](std::span<const uint8_t> block) {
        if (apply != 0) mt_sink(block.data(), static_cast<double>(block.size()));
        done += static_cast<double>(block.size());
        mt_progress(std::min(done, total), total);
    });
    checked.state = patchfile::StateOf(checked.report.sums, *checked.lay);
    return 1;
}

// The format of the last check's patch: "qvp", "ips" or "bps".
const char* mt_patch_format() { return patchcodec::FormatWord(checked.format).data(); }

// The state word of the last check ("" for an invalid patch), whether it
// is written without "apply anyway", QUORVELT's exit code for the patch, and
// the result's size and CRC-32 as check prints them.
const char* mt_patch_state() { return checked.state ? patchfile::kStateNames[static_cast<int>(*checked.state)] : ""; }
int mt_patch_fits() { return checked.state && patchfile::Fits(*checked.state) ? 1 : 0; }
int mt_patch_exit() { return patchfile::QuorveltExit(checked.report.problem); }
const char* mt_patch_found() {
    static std::string text;
    text = checked.lay ? SizeAndCrc(checked.lay->inputSize, checked.lay->input.crc32) : "";
    return text.c_str();
}
const char* mt_patch_result() {
    static std::string text;
    text = checked.lay ? SizeAndCrc(checked.lay->resultSize, checked.lay->result.crc32) : "";
    return text.c_str();
}

// A buffer of n bytes for the page to fill (a tile file, a picture's
// pixels, a label), freed by mt_free.
uint8_t* mt_alloc(double n) { return new uint8_t[static_cast<size_t>(n) + 1]; }
void mt_free(uint8_t* p) { delete[] p; }

// The tiles of a file's bytes (tile bytes or MERVANTO's text) or, with
// width > 0, of a picture's RGBA pixels with its sheet note ("" for none):
// how many (a warning of what was left out in mt_message), or -1 and
// mt_message.
int mt_tiles_load(const uint8_t* bytes, double length, int width, int height, const char* note, int count) {
    message.clear();
    tileList.clear();
    try {
        tiles::TileInput input;
        const std::span<const uint8_t> data(bytes, static_cast<size_t>(length));
        tiles::TileRequest request;
        request.count = static_cast<size_t>(count);
        if (width > 0) {
            png::ColourImage picture;
            picture.width = static_cast<uint32_t>(width);
            picture.height = static_cast<uint32_t>(height);
            picture.pixels.assign(data.begin(), data.end());
            if (*note != '\0') picture.text.push_back({std::string(tiles::kSheetNoteKeyword), note});
            input.tiles = tiles::TilesOfColourPicture(picture, request, EditorColours());
        } else if (tiles::IsMervantoText(data)) {
            input = tiles::TilesFromMervantoText({reinterpret_cast<const char*>(data.data()), data.size()});
        } else {
            input = tiles::TilesFromSmsBytes(data);
        }
        tiles::KeepFirst(input.tiles, request.count);
        if (input.tiles.empty()) throw tiles::InputFault("holds no tiles");
        message = input.leftOut;
        tileList = std::move(input.tiles);
        return static_cast<int>(tileList.size());
    } catch (const tiles::InputFault& e) {
        message = e.what();
        return -1;
    }
}

// The sheet of the loaded tiles, `columns` to a row: one byte a pixel,
// columns * 8 wide, in mt_result.
int mt_tiles_sheet(int columns) {
    Result(tiles::SheetPixels(tileList, static_cast<uint32_t>(columns)));
    return 1;
}

// The editor's 16 colours, red, green and blue bytes, in mt_result.
int mt_tiles_palette() {
    std::vector<uint8_t> rgb;
    for (uint32_t c : EditorColours()) {
        for (int shift : {16, 8, 0}) rgb.push_back(static_cast<uint8_t>(c >> shift));
    }
    Result(rgb);
    return 1;
}

// `mtool tiles convert --format` gas (0), c (1) or bin (2) of the loaded
// tiles under `label` (made from `fileName` when empty): the file in
// mt_result, or 0 and mt_message for a label that is no C identifier.
int mt_tiles_convert(int format, const char* label, const char* fileName) {
    std::string name = label;
    if (!name.empty() && !tiles::IsValidLabel(name)) {
        message = "--label " + name + ": not a C identifier, or a keyword of C";
        return 0;
    }
    if (name.empty()) name = tiles::DefaultLabel(fileName);
    message = name;
    const tiles::DataArray array = tiles::TileArray(tileList, name);
    static const std::string kFormats[] = {"gas", "c", "bin"};
    result = tiles::Rendered(std::span(&array, 1), kFormats[format], tiles::TileArrayWhat(tileList.size()));
    return 1;
}

}  // extern "C"
