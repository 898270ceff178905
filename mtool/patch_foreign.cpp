// IPS and BPS patches in mtool's patch commands, and conversion between the
// three formats.
//
// What check's states mean for them:
//   BPS carries the size and CRC-32 of the source and the target, so its
//       states are QUORVELT's with sums: original, patched, completes (the
//       result equals the target all the same), mismatch.
//   IPS carries no checksums: "unknown", but "patched" when the patch would
//       change nothing in BINFILE (every byte it writes is already there).
#include "mtool/patch_foreign.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>

#include "formats/crc32.h"
#include "formats/patch_format.h"
#include "mtool/cli_words.h"
#include "mtool/json_out.h"
#include "mtool/patch_read.h"
#include "mtool/patch_state.h"
#include "mtool/report.h"

namespace mtool {

namespace {

using json = nlohmann::ordered_json;
using patchcodec::Format;

constexpr int kOk = static_cast<int>(Exit::kOk);
constexpr int kProblem = static_cast<int>(Exit::kProblem);

std::string Title(Format f) { return std::string(patchcodec::FormatTitle(f)); }

using patchcodec::SumsOf;

void ReportInvalid(const std::string& name, const patchcodec::Decoded& d) {
    Report(name, "invalid " + Title(d.format) + " patch: " + d.why);
}

using patchcodec::Applied;

// The result of a valid patch on BINFILE's bytes, with BINFILE's state.
Applied ApplyInMemory(const std::string& patchName, const ForeignPatch& p, std::span<const uint8_t> input) {
    const patchcodec::Decoded& d = p.decoded;
    if (d.format == Format::kBps && d.bps.targetSize > kMostInMemory) {
        throw Trouble(patchName, "makes a file of " + std::to_string(d.bps.targetSize) +
                                     " bytes, more than mtool builds (" + std::to_string(kMostInMemory) + ")");
    }
    return patchcodec::ApplyAndCheck(d, p.bytes, input);
}

void Write(const std::string& name, std::span<const uint8_t> bytes) {
    OutputFile out(name);
    out.Write(bytes);
    out.Commit();
}

// The whole of a file opened by place, wherever reading stands.
std::vector<uint8_t> WholeFile(InputFile& file) {
    const int64_t size = file.RegularSize();
    if (size < 0 || static_cast<uint64_t>(size) > kMostInMemory) {
        throw Trouble(file.name(), "larger than " + std::to_string(kMostInMemory) + " bytes, the most that is read");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.ReadAt(0, bytes);
    return bytes;
}

// Bytes in a memory file, named by its path under /proc/self/fd.
struct MemoryFile {
    MemoryFile(const std::string& cause, std::span<const uint8_t> bytes) : fd(::memfd_create("patch", MFD_CLOEXEC)) {
        if (fd < 0) ThrowErrno(cause, errno);
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int err = errno;
                ::close(fd);
                ThrowErrno(cause, err);
            }
            at += static_cast<size_t>(n);
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~MemoryFile() { ::close(fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd;
    std::string path;
};

// The change from `source` to `result` written as a patch of `format`.
void WritePatch(Format format, const std::string& outName, std::span<const uint8_t> source,
                std::span<const uint8_t> result, const std::string& cause) {
    if (format != Format::kQuorvelt) {
        patchcodec::Encoded e = patchcodec::Encode(format, source, result);
        if (!e.refusal.empty()) throw Trouble(cause, "the result " + e.refusal);
        Write(outName, e.bytes);
        Out(outName + ": " + Title(format) + " patch, " + std::to_string(e.bytes.size()) + " bytes");
        return;
    }
    if (result.size() < source.size()) {
        throw Trouble(cause, "shortens the file from " + std::to_string(source.size()) + " to " +
                                 std::to_string(result.size()) + " bytes; a QUORVELT patch cannot shorten a file");
    }
    // QUORVELT's writer reads files: both go to memory files for it.
    const MemoryFile from(outName, source), to(outName, result);
    CreateRequest request{from.path, to.path, outName, true};
    CreateResult r = CreatePatch(request);
    Out(outName + ": QUORVELT patch, " + Plural(static_cast<uint64_t>(r.chunks), "chunk") + ", " +
        std::to_string(r.patchBytes) + " bytes");
}

}  // namespace

std::optional<ForeignPatch> ReadForeignPatch(InputFile& patch) {
    const int64_t size = patch.RegularSize();
    if (size <= 0) return std::nullopt;
    std::array<uint8_t, patchcodec::kMagicBytes> head{};
    const size_t n = static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(head.size())));
    patch.ReadAt(0, std::span(head).first(n));
    const std::optional<Format> format = patchcodec::Recognize(std::span(head).first(n));
    if (!format || *format == Format::kQuorvelt) return std::nullopt;
    ForeignPatch p;
    p.bytes = ReadAll(patch, kMostInMemory);
    p.decoded = patchcodec::Decode(*format, p.bytes);
    return p;
}

int ForeignInfo(const std::string& name, const ForeignPatch& p, bool asJson) {
    const patchcodec::Decoded& d = p.decoded;
    const bool ips = d.format == Format::kIps;
    if (asJson) {
        json j;
        j["format"] = patchcodec::FormatWord(d.format);
        if (ips) {
            json records = json::array();
            for (const ips::Record& r : d.ips.records) {
                records.push_back({{"offset", r.offset}, {"length", r.length}, {"rle", r.rle}});
            }
            j["records"] = records;
            j["truncate_to"] = d.ips.truncateTo ? json(*d.ips.truncateTo) : json(nullptr);
        } else {
            j["actions"] = {{"source_read", d.bps.counts[0]},
                            {"target_read", d.bps.counts[1]},
                            {"source_copy", d.bps.counts[2]},
                            {"target_copy", d.bps.counts[3]}};
            j["metadata"] = d.valid() ? json(d.bps.metadata) : json(nullptr);
        }
        j["data_bytes"] = d.dataBytes;
        auto sum = [](const std::optional<patchcodec::Sum>& s) {
            return s ? json{{"size", s->size}, {"crc32", CrcText(s->crc32)}} : json(nullptr);
        };
        j["original"] = sum(d.source);
        j["modified"] = sum(d.target);
        j["valid"] = d.valid();
        j["problem"] = d.valid() ? json(nullptr) : json(d.problem);
        PrintJson(j);
    } else {
        // A line each: Out shows a line's control characters as '?'.
        const std::string text = name + ": " + patchcodec::InfoText(d);
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            Out(text.substr(at, end - at));
            at = end + 1;
        }
    }
    if (!d.valid()) {
        ReportInvalid(name, d);
        return kProblem;
    }
    return kOk;
}

int ForeignCheck(InputFile& binary, const std::string& patchName, const ForeignPatch& p, bool asJson) {
    const patchcodec::Decoded& d = p.decoded;
    std::optional<Applied> a;
    if (d.valid()) {
        const std::vector<uint8_t> input = ReadAll(binary, kMostInMemory);
        a = ApplyInMemory(patchName, p, input);
    }
    const std::optional<patchfile::Sums> sums = SumsOf(d);
    const std::string steps = Plural(d.steps, d.format == Format::kIps ? "record" : "action");
    if (asJson) {
        json j;
        j["format"] = patchcodec::FormatWord(d.format);
        j["valid"] = d.valid();
        j["problem"] = d.valid() ? json(nullptr) : json(d.problem);
        j["state"] = a ? json(kStateNames[static_cast<int>(a->state)]) : json(nullptr);
        j["result"] = a ? SizeAndCrcJson(a->lay.resultSize, a->lay.result.crc32) : json(nullptr);
        j["expected"] = a && sums ? SumJson(sums->original) : json(nullptr);
        j["found"] = a ? SizeAndCrcJson(a->lay.inputSize, a->lay.input.crc32) : json(nullptr);
        PrintJson(j);
    } else {
        Out(patchName + ": " + (d.valid() ? "valid " + Title(d.format) + " patch, " + steps : "invalid, " + d.why));
        if (a) {
            Out(binary.name() + ": " + kStateNames[static_cast<int>(a->state)] + " (" +
                SizeAndCrc(a->lay.inputSize, a->lay.input.crc32) + ")");
            Out("result: " + ResultText(sums, a->lay));
        }
    }
    if (!d.valid()) {
        ReportInvalid(patchName, d);
        return kProblem;
    }
    ReportState(binary.name(), a->state, sums, a->lay);
    return Fits(a->state) ? kOk : kProblem;
}

int ForeignApply(InputFile& binary, const std::string& patchName, const ForeignPatch& p, const std::string& output,
                 bool force) {
    if (!p.decoded.valid()) {
        ReportInvalid(patchName, p.decoded);
        return kProblem;
    }
    const std::vector<uint8_t> input = ReadAll(binary, kMostInMemory);
    Applied a = ApplyInMemory(patchName, p, input);
    ReportState(binary.name(), a.state, SumsOf(p.decoded), a.lay);
    if (!Fits(a.state) && !force) {
        Report(output, "not written (--force writes it anyway)");
        return kProblem;
    }
    Write(output, a.result);
    Out(output + ": " + ResultText(SumsOf(p.decoded), a.lay));
    return kOk;
}

int ForeignCreate(Format format, const CreateRequest& request) {
    InputFile original(request.original);
    InputFile modified(request.modified);
    RefuseOutputOverInput(request.patch, {&original, &modified});
    const std::vector<uint8_t> a = ReadAll(original, kMostInMemory);
    const std::vector<uint8_t> b = ReadAll(modified, kMostInMemory);
    patchcodec::Encoded e = patchcodec::Encode(format, a, b);
    if (!e.refusal.empty()) throw Trouble(request.modified, e.refusal);
    Write(request.patch, e.bytes);
    const patchcodec::Decoded d = patchcodec::Decode(format, e.bytes);
    Out(request.patch + ": " + Title(format) + " patch, " +
        Plural(d.steps, format == Format::kIps ? "record" : "action") + ", " + std::to_string(d.dataBytes) +
        " data bytes, " + std::to_string(e.bytes.size()) + " bytes in all");
    return kOk;
}

// ---- convert

namespace {

struct ConvertOptions {
    std::string in;
    std::string out;
    std::string original;
    std::string format;
    bool force = false;
};

// A QUORVELT patch as IPS records, chunk by chunk: QUORVELT and IPS both
// grow the file with zeros up to a record beyond its end.
std::vector<uint8_t> QuorveltToIps(InputFile& in, const PatchReport& r) {
    std::vector<uint8_t> out(ips::kMagic.begin(), ips::kMagic.end());
    size_t number = 0;
    for (const ChunkEntry& c : r.chunks) {
        ++number;
        const std::string chunk = "chunk " + std::to_string(number);
        if (c.length <= 0) {
            if (c.offset == 0) continue;
            throw Trouble(in.name(), chunk + " only grows a shorter file to " + std::to_string(c.offset) +
                                         " bytes; IPS cannot say that without the original (--original FILE)");
        }
        const uint64_t end = uint64_t(c.offset) + uint64_t(c.length);
        if (end > ips::kReach) {
            throw Trouble(in.name(), chunk + " writes byte " + std::to_string(end - 1) +
                                         ", beyond IPS's reach (offsets up to 16777215)");
        }
        if (uint32_t(c.offset) == ips::kEndOffset) {
            throw Trouble(in.name(), chunk +
                                         " begins at 0x454F46, which IPS cannot name (it reads as \"EOF\"); "
                                         "give the original (--original FILE)");
        }
        std::vector<uint8_t> data(static_cast<size_t>(c.length));
        in.ReadAt(c.dataAt, data);
        ips::AddRecords(out, data, static_cast<size_t>(c.offset));
    }
    out.insert(out.end(), ips::kEnd.begin(), ips::kEnd.end());
    return out;
}

// IPS records as QUORVELT chunks, one each, without sums.
std::vector<uint8_t> IpsToQuorvelt(const std::string& inName, const ForeignPatch& p) {
    const ips::Patch& ip = p.decoded.ips;
    if (ip.truncateTo) {
        throw Trouble(inName, "cuts the file to " + std::to_string(*ip.truncateTo) +
                                  " bytes; a QUORVELT patch cannot shorten a file");
    }
    std::vector<uint8_t> out;
    auto put = [&](const patchfile::HeaderBytes& h) { out.insert(out.end(), h.begin(), h.end()); };
    put(patchfile::EncodePatchHeader(patchfile::MakePatchHeader(std::nullopt)));
    for (const ips::Record& r : ip.records) {
        if (r.length == 0) continue;
        put(patchfile::EncodeChunkHeader(
            patchfile::MakeChunkHeader(static_cast<int32_t>(r.offset), static_cast<int32_t>(r.length))));
        if (r.rle) {
            out.insert(out.end(), r.length, r.value);
        } else {
            out.insert(out.end(), p.bytes.begin() + static_cast<ptrdiff_t>(r.dataAt),
                       p.bytes.begin() + static_cast<ptrdiff_t>(r.dataAt + r.length));
        }
    }
    return out;
}

int Convert(const ConvertOptions& o) {
    const Format to = o.format.empty() ? patchcodec::FormatOfName(o.out) : *patchcodec::FormatOfWord(o.format);
    RefuseReplacingOtherKind(o.out, OutputKind::kPatch, o.force);
    InputFile in(o.in, Access::kByPlace);
    std::optional<InputFile> original;
    if (!o.original.empty()) original.emplace(o.original, Access::kByPlace);
    if (original) {
        RefuseOutputOverInput(o.out, {&in, &*original});
    } else {
        RefuseOutputOverInput(o.out, {&in});
    }
    std::optional<ForeignPatch> foreign = ReadForeignPatch(in);
    PatchReport report;
    if (foreign && !foreign->decoded.valid()) {
        ReportInvalid(o.in, foreign->decoded);
        return kProblem;
    }
    if (!foreign) {
        report = ReadPatch(in);
        if (!report.valid()) {
            Report(o.in, "invalid QUORVELT patch (" + std::string(patchfile::ProblemName(report.problem)) +
                             "; mtool patch info tells why)");
            return kProblem;
        }
    }
    const Format from = foreign ? foreign->decoded.format : Format::kQuorvelt;

    if (!original) {
        if (from == Format::kBps) {
            throw Trouble(o.in,
                          "a BPS patch copies from the original; converting it needs the original "
                          "(--original FILE)");
        }
        if (to == Format::kBps) {
            throw Trouble(o.out,
                          "a BPS patch holds the original's checksum and copies from it; converting to BPS "
                          "needs the original (--original FILE)");
        }
        std::vector<uint8_t> bytes;
        if (from == to) {
            bytes = foreign ? foreign->bytes : WholeFile(in);
        } else if (from == Format::kIps) {
            bytes = IpsToQuorvelt(o.in, *foreign);
        } else {
            bytes = QuorveltToIps(in, report);
        }
        Write(o.out, bytes);
        Out(o.out + ": " + Title(to) + " patch, " + std::to_string(bytes.size()) + " bytes");
        return kOk;
    }

    // With the original: the patch applied to it, and the change written
    // anew in the target format.
    std::vector<uint8_t> result;
    LayOverResult lay;
    State state;
    std::optional<patchfile::Sums> sums;
    const std::vector<uint8_t> source = WholeFile(*original);
    if (foreign) {
        Applied a = ApplyInMemory(o.in, *foreign, source);
        result = std::move(a.result);
        lay = a.lay;
        state = a.state;
        sums = SumsOf(foreign->decoded);
    } else {
        lay = LayOver(*original, in, report, [&](std::span<const uint8_t> block) {
            if (result.size() + block.size() > kMostInMemory) {
                throw Trouble(o.in, "makes a file larger than mtool builds (" + std::to_string(kMostInMemory) + ")");
            }
            result.insert(result.end(), block.begin(), block.end());
        });
        state = StateOf(report.sums, lay);
        sums = report.sums;
    }
    ReportState(o.original, state, sums, lay);
    if (!Fits(state) && !o.force) {
        Report(o.out, "not written (--force writes it anyway)");
        return kProblem;
    }
    WritePatch(to, o.out, source, result, o.in);
    return kOk;
}

}  // namespace

void AddConvertCommand(CLI::App& group, Commands& commands) {
    auto [c, o] = AddCommand(group, commands, "convert", "Write a patch again in another format (QUORVELT, IPS or BPS)",
                             Convert, "an invalid patch, or an ORIGINAL that is not the patch's (without --force)");
    c->add_option("IN", o->in, "The patch to convert")->required();
    c->add_option("OUT", o->out, "The patch to write")->required();
    c->add_option("--original", o->original, "The file IN applies to; needed for BPS, in or out")->type_name("FILE");
    c->add_option("--format", o->format, "OUT's format (default: by OUT's extension, .ips, .bps, else qvp)")
        ->type_name("qvp|ips|bps")
        ->check(OneOf({"qvp", "ips", "bps"}));
    c->add_flag("-f,--force", o->force,
                "Replace OUT also when it is not a patch; convert also for an ORIGINAL "
                "that does not match");
}

}  // namespace mtool
