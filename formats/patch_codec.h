// The three patch formats side by side: telling them apart by their first
// bytes or a file's extension, and, for IPS and BPS, a patch read whole from
// its bytes: its format, its problem, what it describes, and applying it.
// (QUORVELT's own format is read as a stream: patch_format.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bps_format.h"
#include "formats/ips_format.h"
#include "formats/patch_read.h"

namespace patchcodec {

enum class Format : uint8_t { kQuorvelt, kIps, kBps };

// "qvp", "ips", "bps": the words of --format and of info --json.
std::string_view FormatWord(Format format);
// "QUORVELT", "IPS", "BPS".
std::string_view FormatTitle(Format format);
std::optional<Format> FormatOfWord(std::string_view word);
// By the name's extension (".ips", ".bps", any case); QUORVELT's otherwise.
Format FormatOfName(std::string_view name);

// Bytes enough to tell the formats apart.
inline constexpr size_t kMagicBytes = 8;
// The format whose magic `head` begins with: "QUORVELT", "PATCH", "BPS1".
std::optional<Format> Recognize(std::span<const uint8_t> head);

struct Sum {
    uint64_t size;
    uint32_t crc32;
};

// An IPS or BPS patch read whole.
struct Decoded {
    Format format = Format::kIps;
    std::string_view problem;           // its name ("truncated", ...), empty when valid
    std::string why;                    // the problem in words
    size_t steps = 0;                   // IPS records, BPS actions
    uint64_t dataBytes = 0;             // bytes the patch carries itself
    std::optional<Sum> source, target;  // BPS: the files it was made from and makes
    ips::Patch ips;
    bps::Patch bps;
    bool valid() const { return problem.empty(); }
};

Decoded Decode(Format format, std::span<const uint8_t> bytes);

// The file a valid patch makes of `source`.
std::vector<uint8_t> Apply(const Decoded& patch, std::span<const uint8_t> bytes, std::span<const uint8_t> source);

// BPS's source and target sums in the form QUORVELT's sums take; none for
// IPS, or a BPS patch whose header was not read.
std::optional<patchfile::Sums> SumsOf(const Decoded& patch);

// A valid patch applied to a file, with the file's state: for BPS the state
// its sums give, as for QUORVELT's; for IPS, which carries no sums,
// "unknown", but "patched" when the patch changes nothing in the file.
struct Applied {
    std::vector<uint8_t> result;
    patchfile::LayOverResult lay;
    patchfile::State state = patchfile::State::kUnknown;
};
Applied ApplyAndCheck(const Decoded& patch, std::span<const uint8_t> bytes, std::span<const uint8_t> source);

// What `mtool patch info` says of the patch after its name: "IPS patch",
// then its records or actions, sums and validity, a line each.
std::string InfoText(const Decoded& patch);

// An IPS or BPS patch from `original` to `modified`, or why the format
// cannot hold the change.
struct Encoded {
    std::vector<uint8_t> bytes;
    std::string refusal;
};
Encoded Encode(Format format, std::span<const uint8_t> original, std::span<const uint8_t> modified);

}  // namespace patchcodec
