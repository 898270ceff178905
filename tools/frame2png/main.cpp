// frame2png FRAME.bin PALETTE.bin OUT.png [SCALE]
//
// Turns a 64000-byte frame of palette indexes (320x200, as the editor
// presents it) and a 768-byte DAC palette (levels 0..63) into a PNG picture,
// each pixel drawn SCALE x SCALE (1 to 16, default 1).
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/vga.h"
#include "formats/png_image.h"

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;

int Fail(const std::string& message) {
    std::fprintf(stderr, "frame2png: %s\n", message.c_str());
    return kFailure;
}

// Reads the whole file, which must hold exactly out.size() bytes.
bool ReadExactly(const char* path, std::span<uint8_t> out, std::string& error) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    const size_t got = std::fread(out.data(), 1, out.size(), f);
    const bool readError = std::ferror(f) != 0;
    const bool more = !readError && std::fgetc(f) != EOF;
    std::fclose(f);
    if (readError) {
        error = std::string("cannot read ") + path;
        return false;
    }
    if (got != out.size() || more) {
        error = std::string(path) + " is not " + std::to_string(out.size()) + " bytes long";
        return false;
    }
    return true;
}

// Writes the whole file; a file that cannot be written completely is removed.
bool WriteWhole(const char* path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        error = std::string("cannot create ") + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeErr = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = std::string("cannot write ") + path + ": " + std::strerror(written ? errno : writeErr);
        std::remove(path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: frame2png FRAME.bin PALETTE.bin OUT.png [SCALE]\n");
        return kUsage;
    }
    int scale = 1;
    if (argc == 5) {
        const std::string_view s = argv[4];
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), scale);
        if (ec != std::errc{} || ptr != s.data() + s.size() || scale < 1 || scale > 16) {
            return Fail("SCALE must be a number from 1 to 16");
        }
    }

    static std::array<uint8_t, 64000> frame;
    std::array<uint8_t, 768> palette;
    std::string error;
    if (!ReadExactly(argv[1], frame, error) || !ReadExactly(argv[2], palette, error)) return Fail(error);
    for (uint8_t& level : palette) level = display::DacLevelTo8Bit(level);
    const std::vector<uint8_t> picture =
        png::EncodeIndexed(frame, display::kScreenWidth, display::kScreenHeight, palette, static_cast<uint32_t>(scale));
    if (!WriteWhole(argv[3], picture, error)) return Fail(error);
    return 0;
}
