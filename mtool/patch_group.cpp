// `mtool patch`: create, info, check, apply and convert patch files:
// QUORVELT's, and IPS and BPS (patch_foreign.h).
#include <memory>
#include <string>

#include "mtool/cli_words.h"
#include "mtool/command.h"
#include "mtool/groups.h"
#include "mtool/io.h"
#include "mtool/json_out.h"
#include "mtool/patch_create.h"
#include "mtool/patch_foreign.h"
#include "mtool/patch_lock.h"
#include "mtool/patch_read.h"
#include "mtool/patch_state.h"
#include "mtool/report.h"

namespace mtool {

namespace {

using json = nlohmann::ordered_json;
using patchfile::Problem;
using patchfile::ProblemText;

constexpr int kOk = static_cast<int>(Exit::kOk);
constexpr int kProblem = static_cast<int>(Exit::kProblem);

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
    std::string format;  // empty: by PATCH's extension
    bool noSums = false;
    bool force = false;
};

int Create(const CreateOptions& o) {
    RefuseReplacingOtherKind(o.request.patch, OutputKind::kPatch, o.force);
    const patchcodec::Format format =
        o.format.empty() ? patchcodec::FormatOfName(o.request.patch) : *patchcodec::FormatOfWord(o.format);
    if (format == patchcodec::Format::kBps && o.noSums) {
        throw Trouble(o.request.patch, "--no-sums: a BPS patch always holds its checksums");
    }
    if (format != patchcodec::Format::kQuorvelt) return ForeignCreate(format, o.request);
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
    InputFile patch(o.patch, Access::kByPlace);
    if (std::optional<ForeignPatch> foreign = ReadForeignPatch(patch)) return ForeignInfo(o.patch, *foreign, o.json);
    PatchReport r = ReadPatch(patch);
    bool magic = r.headerRead && patchfile::CheckPatchHeader(r.header) != Problem::kNotAPatch;
    if (o.json) {
        json chunks = json::array();
        for (const ChunkEntry& c : r.chunks) chunks.push_back({{"offset", c.offset}, {"length", c.length}});
        json j;
        j["format"] = "qvp";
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

struct CheckOptions : BinaryAndPatch {
    bool json = false;
};

int Check(const CheckOptions& o) {
    PatchLocks locks({{o.binary, rt::LockKind::kShared}});
    InputFile binary(o.binary);
    InputFile patch(o.patch, Access::kByPlace);  // its chunks are read by offset
    if (std::optional<ForeignPatch> foreign = ReadForeignPatch(patch)) {
        return ForeignCheck(binary, o.patch, *foreign, o.json);
    }
    PatchReport r = ReadPatch(patch);
    std::optional<LayOverResult> lay;
    std::optional<State> state;
    if (r.valid()) {
        lay = LayOver(binary, patch, r);
        state = StateOf(r.sums, *lay);
    }
    if (o.json) {
        json j;
        j["format"] = "qvp";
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
            Out("result: " + ResultText(r.sums, *lay));
        }
    }
    if (!r.valid()) {
        ReportInvalid(o.patch, r);
        return kProblem;
    }
    ReportState(o.binary, *state, r.sums, *lay);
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
    if (std::optional<ForeignPatch> foreign = ReadForeignPatch(patch)) {
        return ForeignApply(binary, o.patch, *foreign, o.output, o.force);
    }
    PatchReport r = ReadPatch(patch);
    if (!r.valid()) {
        ReportInvalid(o.patch, r);
        return kProblem;
    }
    OutputFile out(o.output);
    LayOverResult lay = LayOverInto(binary, patch, r, out);
    State state = StateOf(r.sums, lay);
    ReportState(o.binary, state, r.sums, lay);
    if (!Fits(state) && !o.force) {
        Report(o.output, out.SentSome() ? "not written in full, a device or FIFO took the first bytes "
                                          "(--force writes it all)"
                                        : "not written (--force writes it anyway)");
        return kProblem;
    }
    out.Commit();
    Out(o.output + ": " + ResultText(r.sums, lay));
    return kOk;
}

}  // namespace

void AddPatchGroup(CLI::App& group, Commands& commands) {
    {
        auto [c, o] = AddCommand(group, commands, "create",
                                 "Write a patch (QUORVELT, IPS or BPS) that turns ORIGINAL into MODIFIED", Create);
        c->add_option("ORIGINAL", o->request.original, "The file as it is")->required();
        c->add_option("MODIFIED", o->request.modified, "The file as the patch makes it")->required();
        c->add_option("PATCH", o->request.patch, "The patch file to write")->required();
        c->add_option("--format", o->format, "PATCH's format (default: by its extension, .ips, .bps, else qvp)")
            ->type_name("qvp|ips|bps")
            ->check(OneOf({"qvp", "ips", "bps"}));
        c->add_flag("--no-sums", o->noSums, "Leave out the checksums of both files (header bytes 12-31 stay zero)");
        c->add_flag("-f,--force", o->force, "Replace PATCH also when it is not a patch");
    }
    {
        auto [c, o] = AddCommand(group, commands, "info", "List what a patch holds and whether it is valid", Info,
                                 "an invalid patch (QUORVELT would refuse it, or an IPS or BPS patch is damaged)");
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
    AddConvertCommand(group, commands);
}

}  // namespace mtool
