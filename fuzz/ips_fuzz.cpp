// Fuzz target: the IPS reader and applier on any bytes.
//
// Input: bytes 0 and 1 give the size of the file patched (little-endian,
// below 4096; its bytes are a fixed sequence), the rest is the IPS patch.
// Oracles:
//   - a small model of the format written here (records, RLE, "EOF", the
//     truncation size) must agree on validity, the records and the result;
//   - QUORVELT, run in this process on the same file with each record as
//     a "BIN_" chunk, must make the same file (IPS and QUORVELT grow a file
//     with zeros alike) when the patch cuts nothing;
//   - the BPS writer and reader: the change from the file to the result,
//     written as BPS and applied again, gives the result.
// The last two are checked for results up to 64 KiB.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "formats/bps_format.h"
#include "formats/ips_format.h"
#include "formats/patch_format.h"
#include "fuzz/harness.h"
#include "patcher/quorvelt.h"

namespace {

constexpr int64_t kFileLimit = 1 << 16;

[[noreturn]] void Mismatch(const char* what) {
    std::fprintf(stderr, "oracle mismatch: %s\n", what);
    std::abort();
}

struct Model {
    bool valid = false;
    size_t records = 0;
    std::vector<uint8_t> result;
};

// The format as its description reads, byte by byte.
Model Apply(const uint8_t* p, size_t n, std::vector<uint8_t> file) {
    Model m;
    if (n < 5 || std::string(reinterpret_cast<const char*>(p), 5) != "PATCH") return m;
    size_t at = 5;
    for (;;) {
        if (at + 3 > n) return m;
        const uint32_t offset = uint32_t{p[at]} << 16 | uint32_t{p[at + 1]} << 8 | p[at + 2];
        if (offset == 0x454F46) break;
        if (at + 5 > n) return m;
        uint32_t length = uint32_t{p[at + 3]} << 8 | p[at + 4];
        at += 5;
        std::vector<uint8_t> bytes;
        if (length == 0) {
            if (at + 3 > n) return m;
            length = uint32_t{p[at]} << 8 | p[at + 1];
            bytes.assign(length, p[at + 2]);
            at += 3;
        } else {
            if (at + length > n) return m;
            bytes.assign(p + at, p + at + length);
            at += length;
        }
        if (length > 0 && file.size() < offset + length) file.resize(offset + length, 0);
        for (uint32_t k = 0; k < length; ++k) file[offset + k] = bytes[k];
        ++m.records;
    }
    at += 3;
    if (n == at + 3) {
        const size_t cut = size_t{p[at]} << 16 | size_t{p[at + 1]} << 8 | p[at + 2];
        if (file.size() > cut) file.resize(cut);
    } else if (n != at) {
        return m;
    }
    m.valid = true;
    m.result = std::move(file);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t fileSize = (size_t{data[0]} | size_t{data[1]} << 8) % 4096;
    std::vector<uint8_t> file(fileSize);
    for (size_t i = 0; i < fileSize; ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::span<const uint8_t> patch(data + 2, size - 2);

    const ips::Patch read = ips::Read(patch);
    const Model model = Apply(patch.data(), patch.size(), file);
    if (read.valid() != model.valid) Mismatch("validity");
    if (!read.valid()) return 0;
    if (read.records.size() != model.records) Mismatch("record count");
    const std::vector<uint8_t> result = ips::Apply(read, patch, file);
    if (result != model.result) Mismatch("result");

    // The other readers agree on the change, for results QUORVELT may make
    // within its cap.
    if (result.size() > static_cast<size_t>(kFileLimit)) return 0;
    const std::vector<uint8_t> bps = bps::Write(file, result);
    const bps::Patch again = bps::Read(bps);
    if (!again.valid() || bps::Apply(again, bps, file) != result) Mismatch("BPS of the same change");

    if (read.truncateTo) return 0;
    std::string qvp;
    auto put = [&](const patchfile::HeaderBytes& h) { qvp.append(h.begin(), h.end()); };
    put(patchfile::EncodePatchHeader(patchfile::MakePatchHeader(std::nullopt)));
    for (const ips::Record& r : read.records) {
        if (r.length == 0) continue;
        put(patchfile::EncodeChunkHeader(
            patchfile::MakeChunkHeader(static_cast<int32_t>(r.offset), static_cast<int32_t>(r.length))));
        if (r.rle) {
            qvp.append(r.length, static_cast<char>(r.value));
        } else {
            qvp.append(reinterpret_cast<const char*>(patch.data() + r.dataAt), r.length);
        }
    }
    fuzzrun::ClearWorkDir();
    fuzzrun::WriteWorkFile("bin.dat", std::string(file.begin(), file.end()));
    fuzzrun::WriteWorkFile("patch.qvp", qvp);
    const std::string binaryName = fuzzrun::WorkPath("bin.dat"), patchName = fuzzrun::WorkPath("patch.qvp");
    fuzzrun::RunOutcome run = fuzzrun::RunProgram(
        [&] {
            std::string a0 = "QUORVELT", a1 = binaryName, a2 = patchName;
            char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
            return patcher::RunQuorvelt(3, argv);
        },
        kFileLimit);
    if (run.code != 0) Mismatch("QUORVELT refused the records as chunks");
    const std::optional<std::string> made = fuzzrun::ReadWorkFile("bin.dat");
    if (!made || *made != std::string(result.begin(), result.end())) Mismatch("QUORVELT's file");
    return 0;
}
