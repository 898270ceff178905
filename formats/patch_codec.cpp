#include "formats/patch_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/crc32.h"
#include "formats/patch_format.h"
#include "runtime/hex_text.h"

namespace patchcodec {

namespace {

struct FormatRow {
    Format format;
    std::string_view word;
    std::string_view title;
    std::string_view magic;
};

constexpr FormatRow kFormats[] = {
    {Format::kQuorvelt, "qvp", "QUORVELT", patchfile::kMagic},
    {Format::kIps, "ips", "IPS", ips::kMagic},
    {Format::kBps, "bps", "BPS", bps::kMagic},
};

const FormatRow& RowOf(Format format) { return kFormats[static_cast<size_t>(format)]; }

std::string At(size_t at) { return " (at byte " + std::to_string(at) + ")"; }

std::string IpsWhy(const ips::Patch& p) {
    switch (p.problem) {
        case ips::Problem::kNone:
            return "";
        case ips::Problem::kNotAPatch:
            return "not an IPS patch: it does not begin with \"PATCH\"";
        case ips::Problem::kTruncated:
            return "ends inside record " + std::to_string(p.records.size() + 1) + At(p.problemAt) + ", before \"EOF\"";
        case ips::Problem::kTrailingBytes:
            return "bytes behind \"EOF\"" + At(p.problemAt) + " that are not a 3-byte truncation size";
    }
    return "";
}

std::string BpsWhy(const bps::Patch& p) {
    const std::string action = "action " + std::to_string(p.steps.size() + 1) + At(p.problemAt);
    switch (p.problem) {
        case bps::Problem::kNone:
            return "";
        case bps::Problem::kNotAPatch:
            return "not a BPS patch: it does not begin with \"BPS1\"";
        case bps::Problem::kTruncated:
            return p.problemAt <= bps::kMagic.size() ? "shorter than a header and its three checksums"
                                                     : "ends inside " + action + " or its header";
        case bps::Problem::kPatchChecksum:
            return "damaged: its own CRC-32 does not match its bytes";
        case bps::Problem::kBadNumber:
            return "a number too long for 64 bits" + At(p.problemAt);
        case bps::Problem::kOutOfRange:
            return action + " reads outside the source or the bytes built, or writes past the target's " +
                   std::to_string(p.targetSize) + " bytes";
        case bps::Problem::kSizeMismatch:
            return "its actions end before the target's " + std::to_string(p.targetSize) + " bytes";
    }
    return "";
}

}  // namespace

std::string_view FormatWord(Format format) { return RowOf(format).word; }
std::string_view FormatTitle(Format format) { return RowOf(format).title; }

std::optional<Format> FormatOfWord(std::string_view word) {
    for (const FormatRow& row : kFormats) {
        if (row.word == word) return row.format;
    }
    return std::nullopt;
}

Format FormatOfName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return Format::kQuorvelt;
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (Format f : {Format::kIps, Format::kBps}) {
        if (ext == FormatWord(f)) return f;
    }
    return Format::kQuorvelt;
}

std::optional<Format> Recognize(std::span<const uint8_t> head) {
    for (const FormatRow& row : kFormats) {
        if (head.size() >= row.magic.size() && std::memcmp(head.data(), row.magic.data(), row.magic.size()) == 0) {
            return row.format;
        }
    }
    return std::nullopt;
}

Decoded Decode(Format format, std::span<const uint8_t> bytes) {
    Decoded d;
    d.format = format;
    if (format == Format::kIps) {
        d.ips = ips::Read(bytes);
        d.problem = ips::ProblemName(d.ips.problem);
        d.why = IpsWhy(d.ips);
        d.steps = d.ips.records.size();
        d.dataBytes = d.ips.dataBytes;
    } else {
        d.bps = bps::Read(bytes);
        d.problem = bps::ProblemName(d.bps.problem);
        d.why = BpsWhy(d.bps);
        d.steps = d.bps.steps.size();
        for (const bps::Step& s : d.bps.steps) {
            if (s.action == bps::Action::kTargetRead) d.dataBytes += s.length;
        }
        if (d.bps.problem != bps::Problem::kNotAPatch && d.bps.problem != bps::Problem::kTruncated) {
            d.source = Sum{d.bps.sourceSize, d.bps.sourceCrc};
            d.target = Sum{d.bps.targetSize, d.bps.targetCrc};
        }
    }
    return d;
}

std::vector<uint8_t> Apply(const Decoded& patch, std::span<const uint8_t> bytes, std::span<const uint8_t> source) {
    return patch.format == Format::kIps ? ips::Apply(patch.ips, bytes, source) : bps::Apply(patch.bps, bytes, source);
}

std::optional<patchfile::Sums> SumsOf(const Decoded& d) {
    if (!d.source || !d.target) return std::nullopt;
    return patchfile::Sums{{static_cast<uint32_t>(d.source->size), d.source->crc32},
                           {static_cast<uint32_t>(d.target->size), d.target->crc32}};
}

Applied ApplyAndCheck(const Decoded& d, std::span<const uint8_t> bytes, std::span<const uint8_t> source) {
    Applied a;
    a.result = Apply(d, bytes, source);
    const int64_t inSize = static_cast<int64_t>(source.size()), outSize = static_cast<int64_t>(a.result.size());
    a.lay = {{static_cast<uint32_t>(inSize), patchfile::Crc32(source)},
             inSize,
             {static_cast<uint32_t>(outSize), patchfile::Crc32(a.result)},
             outSize};
    if (d.format == Format::kBps) {
        a.state = patchfile::StateOf(SumsOf(d), a.lay);
    } else {
        const bool same = std::equal(source.begin(), source.end(), a.result.begin(), a.result.end());
        a.state = same && !d.ips.records.empty() ? patchfile::State::kPatched : patchfile::State::kUnknown;
    }
    return a;
}

namespace {

std::string Hex32(uint32_t value) { return "0x" + std::string(hex::HexLong(value).view()); }

std::string SizeAndCrc(uint64_t size, uint32_t crc) {
    return std::to_string(size) + " bytes, CRC-32 " + std::string(hex::HexLong(crc).view());
}

}  // namespace

std::string InfoText(const Decoded& d) {
    std::string text = std::string(FormatTitle(d.format)) + " patch\n";
    auto line = [&](const std::string& words) { text += words + "\n"; };
    if (d.format == Format::kIps) {
        line("records: " + std::to_string(d.steps) + ", data bytes: " + std::to_string(d.dataBytes));
        for (const ips::Record& r : d.ips.records) {
            std::string what =
                r.length == 0 ? std::string("no bytes") : Hex32(r.offset) + "-" + Hex32(r.offset + r.length - 1);
            if (r.rle) what += ", RLE of " + std::to_string(r.value);
            line("  offset " + Hex32(r.offset) + "  length " + std::to_string(r.length) + "  " + what);
        }
        if (d.ips.truncateTo) line("truncates to: " + std::to_string(*d.ips.truncateTo) + " bytes");
        line("sums: none");
    } else {
        line("actions: " + std::to_string(d.steps) + " (source read " + std::to_string(d.bps.counts[0]) +
             ", target read " + std::to_string(d.bps.counts[1]) + ", source copy " + std::to_string(d.bps.counts[2]) +
             ", target copy " + std::to_string(d.bps.counts[3]) + "), data bytes: " + std::to_string(d.dataBytes));
        if (!d.bps.metadata.empty()) line("metadata: " + std::to_string(d.bps.metadata.size()) + " bytes");
        if (d.source) {
            line("original: " + SizeAndCrc(d.source->size, d.source->crc32));
            line("modified: " + SizeAndCrc(d.target->size, d.target->crc32));
        }
    }
    text += d.valid() ? "valid: yes" : "valid: no, " + d.why;
    return text;
}

Encoded Encode(Format format, std::span<const uint8_t> original, std::span<const uint8_t> modified) {
    if (format == Format::kIps) {
        ips::Written w = ips::Write(original, modified);
        return {std::move(w.bytes), std::move(w.refusal)};
    }
    return {bps::Write(original, modified), ""};
}

}  // namespace patchcodec
