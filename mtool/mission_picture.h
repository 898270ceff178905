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
#include "mtool/tile_input.h"

namespace mtool {

// The block sprites from the first 16 tiles of a block file. As the editor
// reads it, they are its first 512 bytes; given `asTiles`, a PNG picture or
// MERVANTO's text is read as `mtool tiles` reads it (with that request),
// and anything else as the editor reads it. Trouble when the file cannot be
// read or holds fewer tiles.
blockfile::BlockSet ReadBlockSet(InputFile& input, const TileRequest* asTiles = nullptr);

// The playfield, 8 x width by 8 x height pixels: each cell the editor's
// sprite for its kind (block k is tile k - 1, kinds above 16 the unknown
// block), transparent pixels and empty cells 0.
std::vector<uint8_t> PlayfieldPixels(const blockfile::BlockSet& blocks, const missions::MissionRecord& mission);

// The frame that the editor shows for slot `mission` of the set when the
// user has gone to it right after start: panel, settings, block row with
// block 1 selected, no save message, and no pointer.
display::Canvas ScreenPixels(const missions::MissionSet& set, uint8_t mission, const blockfile::BlockSet& blocks);

}  // namespace mtool
