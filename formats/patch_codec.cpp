#include "formats/patch_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/patch_format.h"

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

Encoded Encode(Format format, std::span<const uint8_t> original, std::span<const uint8_t> modified) {
    if (format == Format::kIps) {
        ips::Written w = ips::Write(original, modified);
        return {std::move(w.bytes), std::move(w.refusal)};
    }
    return {bps::Write(original, modified), ""};
}

}  // namespace patchcodec
