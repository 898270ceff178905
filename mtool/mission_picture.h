// Missions drawn as the editor draws them, by the editor's own drawing code:
// the playfield alone, or the whole screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/canvas.h"
#include "editor/block_sprites.h"
#include "formats/mission_set.h"
#include "mtool/io.h"

namespace mtool {

// The block sprites from the first 512 bytes of a block file; trouble when
// it cannot be read or is shorter.
blockfile::BlockSet ReadBlockSet(InputFile& input);

// The playfield, 8 x width by 8 x height pixels: each cell the editor's
// sprite for its kind (block k is tile k - 1, kinds above 16 the unknown
// block), transparent pixels and empty cells 0.
std::vector<uint8_t> PlayfieldPixels(const blockfile::BlockSet& blocks, const missions::MissionRecord& mission);

// The frame that the editor shows for slot `mission` of the set when the
// user has gone to it right after start: panel, settings, block row with
// block 1 selected, no save message, and no pointer.
display::Canvas ScreenPixels(const missions::MissionSet& set, uint8_t mission, const blockfile::BlockSet& blocks);

}  // namespace mtool
