// Fuzz target: any patch bytes against a small binary file, through a whole
// QUORVELT run.
//
// Input: byte 0 chooses the case (0xFE: no binary file, 0xFD: no patch
// file, 0xFC: the patch file is a hard link to the binary file), bytes 1 and
// 2 the binary file's size (little-endian, below 6000), the rest is the
// patch file. Every file the run writes is capped at kFileLimit bytes, so
// that a write beyond it fails as on a full disk.
//
// The binary file and the printed lines must equal those of a model of the
// patch format written here: chunks in order, zero padding in blocks of 2048
// before a chunk that starts beyond the end, data in blocks of 2048, the
// stop at a short read or a full disk with the run-time error report, and
// the refusal of a chunk whose offset has its top bit set.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz/harness.h"
#include "patcher/quorvelt.h"
#include "runtime/hex_text.h"
#include "runtime/run_error.h"

namespace {

using fuzzrun::Mismatch;
using fuzzrun::RunOutcome;

constexpr long kFileLimit = 20000;
constexpr size_t kBlock = 2048;
const char* const kBinaryName = "bin.dat";
const char* const kPatchName = "patch.qp";

struct Expected {
    std::string lines;  // standard output, the report included
    std::string words;  // standard error: the words after the report
    int code = 0;
    std::string binary;
    bool binaryExists = true;
};

int32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

struct Model {
    Expected e;
    std::string patch;
    size_t readPos = 0;
    size_t writePos = 0;
    bool stopped = false;

    void Line(const std::string& text) { e.lines += text + "\r\n"; }
    void Stop(int code) {
        // The report's place is checked by form only; "@" marks where it goes.
        e.lines += "@";
        e.code = code;
        stopped = true;
    }
    // Reads n bytes of the patch file; false (stopped with 100) when fewer
    // are left, saying that the file ends inside `piece`.
    bool Read(size_t n, std::string* into, const std::string& piece) {
        if (patch.size() - readPos < n) {
            Stop(100);
            e.words =
                std::string("QUORVELT: ") + kPatchName + ": the file ends inside " + piece + " (run-time error 100)\n";
            return false;
        }
        if (into) *into = patch.substr(readPos, n);
        readPos += n;
        return true;
    }
    // Writes the bytes at the binary file's position; a write that would
    // pass the size limit stores what fits and stops with 101.
    bool Write(const std::string& bytes) {
        size_t room = writePos < size_t(kFileLimit) ? size_t(kFileLimit) - writePos : 0;
        size_t n = bytes.size() < room ? bytes.size() : room;
        if (e.binary.size() < writePos + n) e.binary.resize(writePos + n, '\0');
        e.binary.replace(writePos, n, bytes, 0, n);
        writePos += n;
        if (n < bytes.size()) {
            Stop(101);
            e.words = std::string("QUORVELT: ") + kBinaryName + ": File too large (run-time error 101)\n";
            return false;
        }
        return true;
    }
};

std::string Address(uint32_t v) { return "0x" + std::string(hex::HexLong(v).view()); }

Expected RunModel(const std::string& binary, const std::string& patch, bool haveBinary, bool havePatch, bool linked) {
    Model m;
    m.e.binary = binary;
    m.e.binaryExists = haveBinary;
    m.patch = patch;
    if (linked) {
        m.Line(std::string("Error: ") + kBinaryName + " and " + kPatchName + " are the same file.");
        m.e.code = 2;
        return m.e;
    }
    if (!haveBinary) {
        m.Line(std::string("Error opening ") + kBinaryName);
        m.e.code = 2;
        return m.e;
    }
    if (!havePatch) {
        m.Line(std::string("Error opening ") + kPatchName);
        m.e.code = 2;
        return m.e;
    }
    std::string header;
    if (!m.Read(32, &header, "the patch header")) return m.e;
    if (header.compare(0, 8, "QUORVELT") != 0) {
        m.Line(std::string(kPatchName) + " is not a QUORVELT patch file.");
        m.e.code = 3;
        return m.e;
    }
    if (Le32(header, 8) > 256) {
        m.Line("Patch file is from a newer version.");
        m.e.code = 4;
        return m.e;
    }
    m.Line("");
    m.Line("QUORVELT v1.0 - binary file patcher");
    m.Line("");
    m.Line(std::string("Patching ") + kBinaryName);
    for (int number = 1; m.readPos < patch.size(); ++number) {
        const std::string named = "chunk " + std::to_string(number) + ", which starts at byte ";
        std::string chunk;
        if (!m.Read(32, &chunk, "the header of " + named + std::to_string(m.readPos))) return m.e;
        const std::string dataPiece = "the data of " + named + std::to_string(m.readPos);
        if (chunk.compare(0, 4, "BIN_") != 0) {
            m.Line("Unknown data format. Patch file may be corrupted.");
            m.e.code = 5;
            return m.e;
        }
        const int32_t offset = Le32(chunk, 4);
        const int32_t length = Le32(chunk, 8);
        if (offset < 0) {
            m.Line("Chunk offset out of range. Patch file may be corrupted.");
            m.e.code = 6;
            return m.e;
        }
        const int64_t size = static_cast<int64_t>(m.e.binary.size());
        if (size < offset) {
            int64_t count = offset - size;
            m.Line("Padding " + std::to_string(count) + "bytes");
            m.writePos = m.e.binary.size();
            while (count > 0) {
                size_t n = count < int64_t(kBlock) ? size_t(count) : kBlock;
                if (!m.Write(std::string(n, '\0'))) return m.e;
                count -= int64_t(kBlock);
            }
        }
        m.writePos = static_cast<size_t>(offset);
        const uint32_t last = static_cast<uint32_t>(offset) + static_cast<uint32_t>(length) - 1u;
        m.Line("Patching from " + Address(static_cast<uint32_t>(offset)) + " to " + Address(last) + " (" +
               std::to_string(length) + "bytes)");
        for (int64_t remaining = length; remaining > 0; remaining -= int64_t(kBlock)) {
            size_t n = remaining > int64_t(kBlock) ? kBlock : size_t(remaining);
            std::string data;
            if (!m.Read(n, &data, dataPiece)) return m.e;
            if (!m.Write(data)) return m.e;
        }
    }
    m.e.code = 0;
    return m.e;
}

// The printed lines against the model's, where "@" stands for one report.
bool LinesMatch(const std::string& actual, const std::string& expected, int code) {
    const size_t at = expected.find('@');
    if (at == std::string::npos) return actual == expected;
    return actual.compare(0, at, expected, 0, at) == 0 && fuzzrun::IsReport(std::string_view(actual).substr(at), code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool haveBinary = data[0] != 0xFE;
    const bool havePatch = data[0] != 0xFD;
    const bool linked = data[0] == 0xFC;
    const size_t binarySize = (size_t{data[1]} | size_t{data[2]} << 8) % 6000;
    std::string binary(binarySize, '\0');
    for (size_t i = 0; i < binarySize; ++i) binary[i] = static_cast<char>((i * 7 + i / 256 + 3) & 0xFF);
    const std::string patch(reinterpret_cast<const char*>(data) + 3, size - 3);

    // The files this run needs again are rewritten in place.
    fuzzrun::ClearWorkDir({haveBinary ? kBinaryName : "", havePatch && !linked ? kPatchName : ""});
    if (haveBinary) fuzzrun::WriteWorkFile(kBinaryName, binary);
    if (linked) {
        if (::link(fuzzrun::WorkPath(kBinaryName).c_str(), fuzzrun::WorkPath(kPatchName).c_str()) != 0) std::abort();
    } else if (havePatch) {
        fuzzrun::WriteWorkFile(kPatchName, patch);
    }

    RunOutcome run = fuzzrun::RunProgram(
        [] {
            rt::SetProgramName("QUORVELT");
            char program[] = "QUORVELT";
            char binaryArg[] = "bin.dat";
            char patchArg[] = "patch.qp";
            char* argv[] = {program, binaryArg, patchArg, nullptr};
            return patcher::RunQuorvelt(3, argv);
        },
        kFileLimit);

    const Expected expected = RunModel(binary, patch, haveBinary, havePatch, linked);
    if (run.code != expected.code) Mismatch("exit code", run, std::to_string(expected.code), std::to_string(run.code));
    if (run.halted != (expected.lines.find('@') != std::string::npos)) {
        Mismatch("stop through the report", run, "as the model", run.halted ? "halted" : "returned");
    }
    if (!LinesMatch(run.out, expected.lines, expected.code)) {
        Mismatch("printed lines", run, fuzzrun::Escaped(expected.lines, 2000), fuzzrun::Escaped(run.out, 2000));
    }
    if (run.err != expected.words) Mismatch("words", run, fuzzrun::Escaped(expected.words), fuzzrun::Escaped(run.err));
    const std::optional<std::string> after = fuzzrun::ReadWorkFile(kBinaryName);
    if (after.has_value() != expected.binaryExists) {
        Mismatch("binary file exists", run, expected.binaryExists ? "yes" : "no", after ? "yes" : "no");
    }
    if (after && *after != expected.binary) {
        size_t at = 0;
        while (at < after->size() && at < expected.binary.size() && (*after)[at] == expected.binary[at]) ++at;
        Mismatch("binary file", run,
                 std::to_string(expected.binary.size()) + " bytes, first difference at " + std::to_string(at),
                 std::to_string(after->size()) + " bytes");
    }
    if (havePatch && !linked && fuzzrun::ReadWorkFile(kPatchName) != patch) {
        Mismatch("patch file was changed", run, "unchanged", "changed");
    }
    return 0;
}
