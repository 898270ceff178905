#include "formats/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

// libpng reports its errors by a long jump back to the function that set
// the jump buffer. The functions below that call setjmp therefore hold no
// object with a destructor of its own between the setjmp and the end of
// libpng's work: everything they fill is owned by their caller, and memory
// is reserved where a failure is caught on the spot.

namespace png {

namespace {

// The most memory libpng may reserve for one chunk (or a text chunk once
// inflated): far more than any palette, transparency or text a tile sheet
// carries.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{1} << 20;

// libpng's reason for the last error, for the code that called libpng.
struct ErrorNote {
    char text[160] = {};
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* note = static_cast<ErrorNote*>(png_get_error_ptr(png));
    std::snprintf(note->text, sizeof note->text, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

int DepthFor(size_t entries) {
    if (entries <= 2) return 1;
    if (entries <= 4) return 2;
    if (entries <= 16) return 4;
    return 8;
}

struct WriteContext {
    ErrorNote note;
    std::vector<uint8_t>* out = nullptr;
    bool outOfMemory = false;
};

void OnWrite(png_structp png, png_bytep data, size_t length) {
    auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
    try {
        context->out->insert(context->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        context->outOfMemory = true;
    }
    if (context->outOfMemory) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

// 1 to 79 printable Latin-1 characters, no space at either end.
bool IsKeyword(std::string_view keyword) {
    if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ') return false;
    return std::all_of(keyword.begin(), keyword.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 32 && u <= 126) || u >= 161;
    });
}

struct WriteJob {
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t scale;
    png_colorp palette;
    int entries;
    png_bytep row;  // width * scale bytes
    png_textp text;
    int textChunks;
};

// Encodes the picture through libpng; false when libpng failed.
bool WritePicture(WriteContext& context, const WriteJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context.note, OnError, OnWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &context, OnWrite, OnFlush);
    png_set_IHDR(png, info, job.width * job.scale, job.height * job.scale, DepthFor(job.entries),
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, job.palette, job.entries);
    if (job.textChunks > 0) png_set_text(png, info, job.text, job.textChunks);
    png_write_info(png, info);
    // The rows hold one index a byte; libpng packs them to the bit depth.
    png_set_packing(png);
    for (uint32_t y = 0; y < job.height; ++y) {
        const uint8_t* from = job.pixels + size_t{y} * job.width;
        for (uint32_t x = 0; x < job.width; ++x) {
            std::memset(job.row + size_t{x} * job.scale, from[x], job.scale);
        }
        for (uint32_t copy = 0; copy < job.scale; ++copy) png_write_row(png, job.row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// What a read gives: the file's indexes as they are stored, or every
// pixel's colour.
enum class Want { kIndexes, kColours };

constexpr size_t kColourBytes = 4;

struct ReadContext {
    ErrorNote note;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool outOfMemory = false;
    int colourType = 0;
};

void OnRead(png_structp png, png_bytep out, size_t length) {
    auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
    if (context->size - context->at < length) png_error(png, "the file ends early");
    std::memcpy(out, context->data + context->at, length);
    context->at += length;
}

// Reserves the pixels, `bytes` a pixel, and the row pointers; false when
// memory runs out.
bool Reserve(IndexedImage& image, std::vector<png_bytep>& rows, size_t bytes) noexcept {
    const size_t rowBytes = size_t{image.width} * bytes;
    try {
        image.pixels.resize(rowBytes * image.height);
        rows.resize(image.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + rowBytes * y;
    return true;
}

bool TakePalette(IndexedImage& image, png_const_colorp palette, int entries, png_const_bytep alpha,
                 int alphas) noexcept {
    try {
        image.rgb.resize(static_cast<size_t>(entries) * 3);
        image.alpha.assign(alpha, alpha + alphas);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < entries; ++i) {
        image.rgb[3 * i] = palette[i].red;
        image.rgb[3 * i + 1] = palette[i].green;
        image.rgb[3 * i + 2] = palette[i].blue;
    }
    return true;
}

// The keyword and the text of a tEXt chunk's data ("keyword", 0, text);
// data of another form is passed over.
bool TakeText(IndexedImage& image, png_const_unknown_chunkp chunks, int count) noexcept {
    try {
        for (int i = 0; i < count; ++i) {
            const std::string_view data(reinterpret_cast<const char*>(chunks[i].data), chunks[i].size);
            const size_t end = data.find('\0');
            if (end == std::string_view::npos || !IsKeyword(data.substr(0, end))) continue;
            image.text.push_back({std::string(data.substr(0, end)), std::string(data.substr(end + 1))});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The chunk read besides those libpng always reads (the header, the
// palette, the transparency and the picture data).
constexpr png_byte kTextChunkName[] = {'t', 'E', 'X', 't', 0};

// Reads the file into `image`: its indexes when `want` is kIndexes (and
// it is indexed colour), else its colours, four bytes a pixel.
ReadStatus ReadPicture(ReadContext& context, IndexedImage& image, std::vector<png_bytep>& rows, uint64_t maxPixels,
                       Want want) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context.note, OnError, OnWarning);
    if (png == nullptr) {
        context.outOfMemory = true;
        return ReadStatus::kDamaged;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        context.outOfMemory = true;
        return ReadStatus::kDamaged;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ReadStatus::kDamaged;
    }
    png_set_read_fn(png, &context, OnRead);
    // Indexes beyond the palette are the caller's to judge, not an error.
    png_set_benign_errors(png, 1);
#ifdef MT_PNG_QUIET_CHECKSUMS
    // Fuzz builds only: a mutated file keeps its way into the decoder
    // instead of failing a chunk's CRC-32 or the picture data's Adler-32.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // A chunk's length is the file's word for it, and a damaged or hostile
    // file may claim gigabytes for a chunk, which libpng would reserve
    // before reading it (its own reading of text chunks does, whatever the
    // limit). Only the header, the palette, the transparency, the tEXt
    // chunks and the picture's data (streamed) are of use here: every other
    // chunk is skipped unread (-1: libpng's own ancillary chunks too), tEXt
    // is kept as an unknown chunk, which libpng keeps only up to its limit
    // for one chunk, and no chunk may make libpng reserve more than
    // kMaxChunkBytes.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kTextChunkName, 1);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int type = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    image.width = width;
    image.height = height;
    image.bitDepth = static_cast<uint8_t>(depth);
    context.colourType = type;
    ReadStatus status = ReadStatus::kOk;
    if (want == Want::kIndexes && type != PNG_COLOR_TYPE_PALETTE) {
        status = ReadStatus::kNotIndexed;
    } else if (uint64_t{width} * height > maxPixels) {
        status = ReadStatus::kTooLarge;
    } else {
        if (want == Want::kIndexes) {
            png_set_packing(png);
        } else {
            // Palette and fewer bits to 8 bits a channel, the transparency
            // chunk to alpha, 16 bits rounded to 8, grey to red, green and
            // blue, and an opaque alpha where there is none.
            png_set_expand(png);
            png_set_scale_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t bytes = want == Want::kIndexes ? 1 : kColourBytes;
        png_colorp palette = nullptr;
        int entries = 0;
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (want == Want::kIndexes) {
            png_get_PLTE(png, info, &palette, &entries);
            png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        }
        if (png_get_rowbytes(png, info) != size_t{width} * bytes) {
            std::snprintf(context.note.text, sizeof context.note.text, "a layout of rows that is not read");
            status = ReadStatus::kDamaged;
        } else if (!TakePalette(image, palette, entries, alpha, alpha == nullptr ? 0 : alphas) ||
                   !Reserve(image, rows, bytes)) {
            context.outOfMemory = true;
            status = ReadStatus::kDamaged;
        } else {
            png_read_image(png, rows.data());
            png_read_end(png, info);
            png_unknown_chunkp chunks = nullptr;
            const int count = png_get_unknown_chunks(png, info, &chunks);
            if (!TakeText(image, chunks, count)) {
                context.outOfMemory = true;
                status = ReadStatus::kDamaged;
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return status;
}

struct ColourTypeName {
    int type;
    const char* name;
};

constexpr ColourTypeName kColourTypeNames[] = {
    {PNG_COLOR_TYPE_GRAY, "greyscale"},
    {PNG_COLOR_TYPE_GRAY_ALPHA, "greyscale with alpha"},
    {PNG_COLOR_TYPE_RGB, "RGB"},
    {PNG_COLOR_TYPE_RGB_ALPHA, "RGBA"},
};

const char* NameOfColourType(int type) {
    for (const ColourTypeName& entry : kColourTypeNames) {
        if (entry.type == type) return entry.name;
    }
    return "an unknown colour type";
}

}  // namespace

std::vector<uint8_t> EncodeIndexed(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                   std::span<const uint8_t> rgb, uint32_t scale, std::span<const TextChunk> text) {
    if (width == 0 || height == 0 || scale == 0) throw std::invalid_argument("an empty picture");
    if (uint64_t{width} * scale > kLargestSide || uint64_t{height} * scale > kLargestSide) {
        throw std::invalid_argument("a picture larger than 1000000 pixels a side");
    }
    if (pixels.size() != size_t{width} * height) throw std::invalid_argument("pixels do not fill the picture");
    if (rgb.empty() || rgb.size() % 3 != 0 || rgb.size() > 3 * 256) {
        throw std::invalid_argument("a palette that is not 1 to 256 colours");
    }
    const size_t entries = rgb.size() / 3;
    for (uint8_t p : pixels) {
        if (p >= entries) throw std::invalid_argument("a pixel outside the palette");
    }
    std::vector<png_text> chunks(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string& keyword = text[i].keyword;
        if (!IsKeyword(keyword)) throw std::invalid_argument("a text chunk's keyword that PNG does not allow");
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // libpng copies the text and changes none of it.
        chunks[i].key = const_cast<char*>(keyword.c_str());
        chunks[i].text = const_cast<char*>(text[i].text.c_str());
        chunks[i].text_length = text[i].text.size();
    }

    std::vector<png_color> palette(entries);
    for (size_t i = 0; i < entries; ++i) palette[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    std::vector<png_byte> row(size_t{width} * scale);
    std::vector<uint8_t> out;
    WriteContext context;
    context.out = &out;
    const WriteJob job{pixels.data(), width,          height,
                       scale,         palette.data(), static_cast<int>(entries),
                       row.data(),    chunks.data(),  static_cast<int>(chunks.size())};
    if (!WritePicture(context, job)) throw std::bad_alloc();
    return out;
}

bool HasSignature(std::span<const uint8_t> bytes) { return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0; }

namespace {

ReadResult Decode(std::span<const uint8_t> file, uint64_t maxPixels, Want want) {
    ReadResult result;
    if (!HasSignature(file)) {
        result.status = ReadStatus::kNotPng;
        result.problem = "not a PNG file";
        return result;
    }
    ReadContext context;
    context.data = file.data();
    context.size = file.size();
    std::vector<png_bytep> rows;
    result.status = ReadPicture(context, result.image, rows, maxPixels, want);
    if (context.outOfMemory) throw std::bad_alloc();
    switch (result.status) {
        case ReadStatus::kOk:
            break;
        case ReadStatus::kNotPng:
            result.problem = "not a PNG file";
            break;
        case ReadStatus::kNotIndexed:
            result.problem = std::string(NameOfColourType(context.colourType)) + ", not indexed colour";
            break;
        case ReadStatus::kTooLarge:
            result.problem = std::to_string(result.image.width) + " x " + std::to_string(result.image.height) +
                             " pixels, more than the " + std::to_string(maxPixels) + " that are read";
            break;
        case ReadStatus::kDamaged:
            result.problem = std::string("damaged PNG: ") + context.note.text;
            break;
    }
    if (result.status != ReadStatus::kOk) {
        result.image.pixels.clear();
        result.image.text.clear();
    }
    return result;
}

}  // namespace

ReadResult DecodeIndexed(std::span<const uint8_t> file, uint64_t maxPixels) {
    return Decode(file, maxPixels, Want::kIndexes);
}

ColourResult DecodeColours(std::span<const uint8_t> file, uint64_t maxPixels) {
    ReadResult read = Decode(file, maxPixels, Want::kColours);
    ColourResult result;
    result.status = read.status;
    result.problem = std::move(read.problem);
    result.image.width = read.image.width;
    result.image.height = read.image.height;
    result.image.pixels = std::move(read.image.pixels);
    result.image.text = std::move(read.image.text);
    return result;
}

}  // namespace png
