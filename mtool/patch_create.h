// `mtool patch create`: the smallest QUORVELT patch that turns ORIGINAL into
// MODIFIED, made in one streaming pass over both files.
#pragma once

#include <cstdint>
#include <string>

#include "formats/patch_create.h"

namespace mtool {

struct CreateRequest {
    std::string original;
    std::string modified;
    std::string patch;
    bool sums = true;
};

using CreateResult = patchfile::PatchStats;

// Writes the patch (through a temporary file, so a failure leaves no patch
// and an old one as it was). Throws Trouble when it cannot: a file that
// cannot be read or written, MODIFIED shorter than ORIGINAL, a change past
// the format's reach.
CreateResult CreatePatch(const CreateRequest& request);

}  // namespace mtool
