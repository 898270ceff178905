// Fuzz target: mtool's patch reader (info) and its laying of chunks over a
// binary file (check, apply) on any bytes, against QUORVELT itself.
//
// Input: bytes 0 and 1 give the binary file's size (little-endian, below
// 4096), the rest is the patch file. mtool's code runs in this process and
// must return, never end it. QUORVELT runs in this process too, through the
// harness, on the same files, its writes capped at kFileLimit bytes by the
// file layer's test seam. The two must agree:
//   - mtool's verdict (valid, or the problem) gives QUORVELT's exit code;
//   - for a valid patch, the size and CRC-32 that mtool predicts are those
//     of the file QUORVELT made.
// A run that QUORVELT cannot finish within the cap (a chunk far out) proves
// nothing about the verdict and is only read by mtool.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/patch_format.h"
#include "fuzz/harness.h"
#include "mtool/io.h"
#include "mtool/patch_read.h"
#include "mtool/report.h"
#include "patcher/quorvelt.h"
#include "runtime/error_numbers.h"

namespace {

constexpr int64_t kFileLimit = 1 << 16;

[[noreturn]] void Mismatch(const std::string& what, const std::string& expected, const std::string& found) {
    std::fprintf(stderr, "oracle mismatch: %s: mtool says %s, QUORVELT %s\n", what.c_str(), expected.c_str(),
                 found.c_str());
    std::abort();
}

// QUORVELT on the two files; its exit code.
int RunQuorvelt(const std::string& binary, const std::string& patch) {
    fuzzrun::RunOutcome run = fuzzrun::RunProgram(
        [&] {
            std::string a0 = "QUORVELT", a1 = binary, a2 = patch;
            char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
            return patcher::RunQuorvelt(3, argv);
        },
        kFileLimit);
    return run.code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t binarySize = (size_t{data[0]} | size_t{data[1]} << 8) % 4096;
    std::string binary(binarySize, '\0');
    for (size_t i = 0; i < binarySize; ++i) binary[i] = static_cast<char>((i * 13 + i / 256 + 1) & 0xFF);
    const std::string binaryName = fuzzrun::WorkPath("bin.dat"), patchName = fuzzrun::WorkPath("patch.qp");
    fuzzrun::WriteWorkFile("bin.dat", binary);
    fuzzrun::WriteWorkFile("patch.qp", std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

    mtool::PatchReport report;
    mtool::LayOverResult lay;
    bool predicted = false;
    int64_t end = static_cast<int64_t>(binarySize);  // of the file QUORVELT makes
    try {
        mtool::InputFile patch(patchName);
        report = mtool::ReadPatch(patch);
        for (const mtool::ChunkEntry& c : report.chunks) {
            end = std::max(end, int64_t{c.offset} + (c.length > 0 ? c.length : 0));
        }
        if (report.valid() && end <= kFileLimit) {
            mtool::InputFile bin(binaryName);
            lay = mtool::LayOver(bin, patch, report);
            predicted = true;
        }
    } catch (const mtool::Trouble& t) {
        std::fprintf(stderr, "mtool_patch_fuzz: %s: %s\n", t.file.c_str(), t.what());
        std::abort();
    }

    const int code = RunQuorvelt(binaryName, patchName);
    const int expected = patchfile::QuorveltExit(report.problem);
    // QUORVELT ran into the cap (a short write, 101) before it could meet
    // what mtool found: the chunks read reach past it, or the chunk whose
    // data is cut short starts past it.
    bool mayReachCap = end > kFileLimit || report.problem == patchfile::Problem::kTruncated;
    if (mayReachCap && code == rt::kShortWrite) return 0;
    if (code != expected) Mismatch("exit code", std::to_string(expected), std::to_string(code));
    if (predicted) {
        mtool::InputFile made(binaryName);
        // One byte more than predicted shows a file that came out longer.
        std::string bytes(static_cast<size_t>(std::min(lay.resultSize, kFileLimit)) + 1, '\0');
        size_t n = made.ReadFull({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
        uint32_t crc =
            static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
        if (static_cast<int64_t>(n) != lay.resultSize) {
            Mismatch("result size", std::to_string(lay.resultSize), std::to_string(n));
        }
        if (crc != lay.result.crc32) Mismatch("result CRC-32", std::to_string(lay.result.crc32), std::to_string(crc));
    }
    return 0;
}
