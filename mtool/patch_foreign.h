// `mtool patch` on IPS and BPS patches: info, check, apply and create for
// them, and convert between all three formats. Such a patch is read whole
// into memory (patch_codec.h decodes and applies it), and so are the files
// it is applied to or made from.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/patch_codec.h"
#include "mtool/command.h"
#include "mtool/io.h"
#include "mtool/patch_create.h"

namespace mtool {

// The most bytes of a file or a patch mtool holds in memory at once.
inline constexpr size_t kMostInMemory = size_t{1} << 30;

struct ForeignPatch {
    patchcodec::Decoded decoded;
    std::vector<uint8_t> bytes;
};

// An IPS or BPS patch, known by its first bytes, read whole; nothing for
// any other file, which is left at its start for QUORVELT's reader. `patch`
// must be open by place.
std::optional<ForeignPatch> ReadForeignPatch(InputFile& patch);

int ForeignInfo(const std::string& name, const ForeignPatch& patch, bool json);
int ForeignCheck(InputFile& binary, const std::string& patchName, const ForeignPatch& patch, bool json);
int ForeignApply(InputFile& binary, const std::string& patchName, const ForeignPatch& patch, const std::string& output,
                 bool force);
// `create --format ips|bps`.
int ForeignCreate(patchcodec::Format format, const CreateRequest& request);

// `patch convert IN OUT`.
void AddConvertCommand(CLI::App& group, Commands& commands);

}  // namespace mtool
