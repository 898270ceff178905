#include "tools/frame2png/png_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/vga.h"

namespace png {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Length, type, data, and the CRC over type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(std::span<const uint8_t>(out).subspan(typeAt)));
}

// A zlib stream of stored deflate blocks (no compression).
std::vector<uint8_t> StoredZlib(std::span<const uint8_t> raw) {
    constexpr size_t kMaxBlock = 65535;
    std::vector<uint8_t> out;
    out.reserve(raw.size() + raw.size() / kMaxBlock * 5 + 16);
    out.push_back(0x78);  // deflate, 32K window
    out.push_back(0x01);  // no preset dictionary; header check bits
    size_t at = 0;
    do {
        const size_t n = std::min(kMaxBlock, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    PutBe32(out, Adler32(raw));
    return out;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc) {
    crc = ~crc;
    for (uint8_t b : data) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(std::span<const uint8_t> data, uint32_t adler) {
    constexpr uint32_t kMod = 65521;
    constexpr size_t kRun = 5552;  // the longest run whose sums cannot overflow
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (!data.empty()) {
        const size_t n = std::min(kRun, data.size());
        for (uint8_t byte : data.first(n)) {
            a += byte;
            b += a;
        }
        a %= kMod;
        b %= kMod;
        data = data.subspan(n);
    }
    return (b << 16) | a;
}

std::vector<uint8_t> EncodeIndexedPng(std::span<const uint8_t> pixels, int width, int height,
                                      std::span<const uint8_t, 768> dac, int scale) {
    const size_t outWidth = static_cast<size_t>(width) * static_cast<size_t>(scale);
    const size_t outHeight = static_cast<size_t>(height) * static_cast<size_t>(scale);

    std::vector<uint8_t> raw;
    raw.reserve((outWidth + 1) * outHeight);
    for (int y = 0; y < height; ++y) {
        const size_t rowAt = raw.size();
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            raw.insert(raw.end(), static_cast<size_t>(scale), pixels[static_cast<size_t>(y) * width + x]);
        }
        for (int copy = 1; copy < scale; ++copy) {
            raw.insert(raw.end(), raw.begin() + static_cast<ptrdiff_t>(rowAt),
                       raw.begin() + static_cast<ptrdiff_t>(rowAt + outWidth + 1));
        }
    }

    std::vector<uint8_t> header;
    PutBe32(header, static_cast<uint32_t>(outWidth));
    PutBe32(header, static_cast<uint32_t>(outHeight));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit indexes, deflate, no filter choice, no interlace

    std::array<uint8_t, 768> colours{};
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = display::DacLevelTo8Bit(dac[i]);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "PLTE", colours);
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

bool WriteIndexedPng(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                     std::span<const uint8_t, 768> dac, int scale, std::string& error) {
    const std::vector<uint8_t> bytes = EncodeIndexedPng(pixels, width, height, dac, scale);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeErr = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : writeErr);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool WriteFramePng(const std::string& path, std::span<const uint8_t, 64000> frame, std::span<const uint8_t, 768> dac,
                   int scale, std::string& error) {
    return WriteIndexedPng(path, frame, 320, 200, dac, scale, error);
}

}  // namespace png
