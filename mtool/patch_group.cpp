// `mtool patch`: create, info, check and apply QUORVELT patch files.
#include <memory>
#include <string>

#include "mtool/command.h"
#include "mtool/groups.h"
#include "mtool/io.h"
#include "mtool/json_out.h"
#include "mtool/patch_create.h"
#include "mtool/patch_lock.h"
#include "mtool/patch_read.h"
#include "mtool/report.h"
#include "runtime/hex_text.h"

namespace mtool {

namespace {

using json = nlohmann::ordered_json;
using patchfile::Fits;
using patchfile::kStateNames;
using patchfile::Matches;
using patchfile::Problem;
using patchfile::ProblemText;
using patchfile::State;
using patchfile::StateOf;

constexpr int kOk = static_cast<int>(Exit::kOk);
constexpr int kProblem = static_cast<int>(Exit::kProblem);

// A CRC-32 as the messages and --json show it, for scripts to compare: 8
// upper-case hexadecimal digits.
std::string CrcText(uint32_t crc) { return std::string(hex::HexLong(crc).view()); }

// "42 bytes, CRC-32 0A1B2C3D", as the messages name a file's contents.
std::string SizeAndCrc(int64_t size, uint32_t crc) { return std::to_string(size) + " bytes, CRC-32 " + CrcText(crc); }

std::string SumText(const patchfile::FileSum& s) { return SizeAndCrc(s.size, s.crc32); }

json SumJson(const patchfile::FileSum& s) { return {{"size", s.size}, {"crc32", CrcText(s.crc32)}}; }

// The verdict on standard error when QUORVELT would refuse the patch.
void ReportInvalid(const std::string& name, const PatchReport& r) {
    Report(name, "invalid patch: " + ProblemText(r) + " (QUORVELT would stop with exit " +
                     std::to_string(patchfile::QuorveltExit(r.problem)) + ")");
}

json ProblemJson(const PatchReport& r) {
    if (r.valid()) return nullptr;
    return std::string(patchfile::ProblemName(r.problem));
}

// ---- create

struct CreateOptions {
    CreateRequest request;
    bool noSums = false;
    bool force = false;
};

int Create(const CreateOptions& o) {
    RefuseReplacingOtherKind(o.request.patch, OutputKind::kPatch, o.force);
    CreateRequest request = o.request;
    request.sums = !o.noSums;
    CreateResult r = CreatePatch(request);
    if (r.chunks == 0) {
        Report(request.modified,
               "identical to " + request.original + "; the patch holds no chunk, only its 32-byte header");
    }
    Out(request.patch + ": " + Plural(r.chunks, "chunk") + ", " + std::to_string(r.dataBytes) + " data bytes, " +
        std::to_string(r.patchBytes) + " bytes in all");
    return kOk;
}

// ---- info

struct InfoOptions {
    std::string patch;
    bool json = false;
};

int Info(const InfoOptions& o) {
    InputFile patch(o.patch);
    PatchReport r = ReadPatch(patch);
    bool magic = r.headerRead && patchfile::CheckPatchHeader(r.header) != Problem::kNotAPatch;
    if (o.json) {
        json chunks = json::array();
        for (const ChunkEntry& c : r.chunks) chunks.push_back({{"offset", c.offset}, {"length", c.length}});
        json j;
        j["version"] = magic ? json(r.header.version) : json(nullptr);
        j["chunks"] = chunks;
        j["data_bytes"] = r.dataBytes;
        j["original"] = r.sums ? SumJson(r.sums->original) : json(nullptr);
        j["modified"] = r.sums ? SumJson(r.sums->modified) : json(nullptr);
        j["valid"] = r.valid();
        j["problem"] = ProblemJson(r);
        PrintJson(j);
    } else {
        Out(o.patch + ": " +
            (magic ? "QUORVELT patch, version " + std::to_string(r.header.version) : "not a QUORVELT patch"));
        Out("chunks: " + std::to_string(r.chunks.size()) + ", data bytes: " + std::to_string(r.dataBytes));
        for (const ChunkEntry& c : r.chunks) {
            const uint32_t first = static_cast<uint32_t>(c.offset);
            const uint32_t last = first + static_cast<uint32_t>(c.length) - 1;
            std::string range = c.length > 0 ? Hex32(first) + "-" + Hex32(last) : std::string("no bytes");
            Out("  offset " + Hex32(first) + "  length " + std::to_string(c.length) + "  " + range);
        }
        if (r.sums) {
            Out("original: " + SumText(r.sums->original));
            Out("modified: " + SumText(r.sums->modified));
        } else {
            Out("sums: none");
        }
        Out(r.valid() ? "valid: QUORVELT accepts this patch" : "valid: no, " + ProblemText(r));
    }
    if (!r.valid()) {
        ReportInvalid(o.patch, r);
        return kProblem;
    }
    return kOk;
}

// ---- check and apply

// The two files that check and apply read.
struct BinaryAndPatch {
    std::string binary;
    std::string patch;
};

// The message for a binary file that is not the original the patch was made
// for.
void ReportState(const std::string& name, State state, const PatchReport& r, const LayOverResult& lay) {
    std::string found = SizeAndCrc(lay.inputSize, lay.input.crc32);
    if (state == State::kPatched) {
        Report(name, "already patched: it equals the modified file (" + found + ")");
    } else if (state == State::kCompletes) {
        Report(name, "not the original (" + found +
                         "), but the patch completes it: the result equals the modified file (" +
                         SumText(r.sums->modified) + ")");
    } else if (state == State::kMismatch) {
        Report(name,
               "not the file this patch was made for: expected " + SumText(r.sums->original) + ", found " + found);
    }
}

// The result's size and CRC-32 and, when the patch has sums, whether it is
// the modified file.
std::string ResultText(const PatchReport& r, const LayOverResult& lay) {
    std::string text = SizeAndCrc(lay.resultSize, lay.result.crc32);
    if (!r.sums) return text;
    if (Matches(lay.resultSize, lay.result.crc32, r.sums->modified)) return text + ", equal to the modified file";
    return text + ", not the modified file (" + SumText(r.sums->modified) + ")";
}

json SizeAndCrcJson(int64_t size, uint32_t crc) { return {{"size", size}, {"crc32", CrcText(crc)}}; }

struct CheckOptions : BinaryAndPatch {
    bool json = false;
};

int Check(const CheckOptions& o) {
    PatchLocks locks({{o.binary, rt::LockKind::kShared}});
    InputFile binary(o.binary);
    InputFile patch(o.patch, Access::kByPlace);  // its chunks are read by offset
    PatchReport r = ReadPatch(patch);
    std::optional<LayOverResult> lay;
    std::optional<State> state;
    if (r.valid()) {
        lay = LayOver(binary, patch, r);
        state = StateOf(r, *lay);
    }
    if (o.json) {
        json j;
        j["valid"] = r.valid();
        j["problem"] = ProblemJson(r);
        j["state"] = state ? json(kStateNames[static_cast<int>(*state)]) : json(nullptr);
        j["result"] = lay ? SizeAndCrcJson(lay->resultSize, lay->result.crc32) : json(nullptr);
        j["expected"] = lay && r.sums ? SumJson(r.sums->original) : json(nullptr);
        j["found"] = lay ? SizeAndCrcJson(lay->inputSize, lay->input.crc32) : json(nullptr);
        PrintJson(j);
    } else {
        Out(o.patch + ": " + (r.valid() ? "valid, " + Plural(r.chunks.size(), "chunk") : "invalid, " + ProblemText(r)));
        if (state) {
            Out(o.binary + ": " + kStateNames[static_cast<int>(*state)] + " (" +
                SizeAndCrc(lay->inputSize, lay->input.crc32) + ")");
            Out("result: " + ResultText(r, *lay));
        }
    }
    if (!r.valid()) {
        ReportInvalid(o.patch, r);
        return kProblem;
    }
    ReportState(o.binary, *state, r, *lay);
    return Fits(*state) ? kOk : kProblem;
}

struct ApplyOptions : BinaryAndPatch {
    std::string output;
    bool force = false;
};

int Apply(const ApplyOptions& o) {
    // Taken before the files are opened: while the locks are held, no
    // program that takes them changes or replaces either file.
    PatchLocks locks({{o.binary, rt::LockKind::kShared}, {o.output, rt::LockKind::kExclusive}});
    InputFile binary(o.binary);
    InputFile patch(o.patch, Access::kByPlace);  // its chunks are read by offset
    RefuseOutputOverInput(o.output, {&binary, &patch});
    PatchReport r = ReadPatch(patch);
    if (!r.valid()) {
        ReportInvalid(o.patch, r);
        return kProblem;
    }
    OutputFile out(o.output);
    LayOverResult lay = LayOverInto(binary, patch, r, out);
    State state = StateOf(r, lay);
    ReportState(o.binary, state, r, lay);
    if (!Fits(state) && !o.force) {
        Report(o.output, out.SentSome() ? "not written in full, a device or FIFO took the first bytes "
                                          "(--force writes it all)"
                                        : "not written (--force writes it anyway)");
        return kProblem;
    }
    out.Commit();
    Out(o.output + ": " + ResultText(r, lay));
    return kOk;
}

}  // namespace

void AddPatchGroup(CLI::App& group, Commands& commands) {
    {
        auto [c, o] =
            AddCommand(group, commands, "create", "Write the smallest patch that turns ORIGINAL into MODIFIED", Create);
        c->add_option("ORIGINAL", o->request.original, "The file as it is")->required();
        c->add_option("MODIFIED", o->request.modified, "The file as the patch makes it")->required();
        c->add_option("PATCH", o->request.patch, "The patch file to write")->required();
        c->add_flag("--no-sums", o->noSums, "Leave out the checksums of both files (header bytes 12-31 stay zero)");
        c->add_flag("-f,--force", o->force, "Replace PATCH also when it is not a patch");
    }
    {
        auto [c, o] = AddCommand(group, commands, "info", "List what a patch holds and whether QUORVELT accepts it",
                                 Info, "QUORVELT would refuse the patch");
        c->add_option("PATCH", o->patch, "The patch file")->required();
        c->add_flag("--json", o->json, "Print one JSON object");
    }
    {
        auto [c, o] = AddCommand(group, commands, "check", "Say what the patch would do to BINFILE, writing nothing",
                                 Check, "an invalid patch, or a BINFILE that is not the original");
        c->add_option("BINFILE", o->binary, "The file to patch")->required();
        c->add_option("PATCH", o->patch, "The patch file")->required();
        c->add_flag("--json", o->json, "Print one JSON object");
    }
    {
        auto [c, o] = AddCommand(group, commands, "apply", "Write BINFILE with the patch applied to OUTFILE", Apply,
                                 "an invalid patch, or a BINFILE that is not the original (without --force)");
        c->add_option("BINFILE", o->binary, "The file to patch; never changed")->required();
        c->add_option("PATCH", o->patch, "The patch file")->required();
        c->add_option("OUTFILE", o->output, "The patched file to write")->required();
        c->add_flag("-f,--force", o->force, "Write OUTFILE also for a BINFILE that is already patched or a mismatch");
    }
}

}  // namespace mtool
