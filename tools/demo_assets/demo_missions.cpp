#include "tools/demo_assets/demo_missions.h"

#include <algorithm>
#include <string_view>

#include "formats/mission_codec.h"

namespace demo {

namespace {

// A mission's header in file order (hasBlock6 left 0: the save's encoding
// computes it), and its playfield's lowest rows, top to bottom; the rows
// above are empty. A cell is '.' for empty or the block kind as a digit
// 1..9 or letter A..G (10..16).
struct MissionArt {
    std::array<uint8_t, missions::kHeaderBytes> header;
    std::array<std::string_view, 8> bottomRows;
};

// clang-format off
constexpr std::array<MissionArt, kMissionCount> kMissions = {{
    // A gentle start: the default size, a ragged floor of plain blocks.
    //  w   h  bombs ext count 6  1s 2s 3s 4s speed preview
    {{ 10, 22, 0,    0,  0,    0, 4, 2, 0, 0, 1,    2},
     {"", "", "", "5.......2.", "45....3.21", "1234.51234", "23451.3451", "3412.45123"}},
    // Bombs in a brick cellar under a stone heap, against the clock.
    {{ 12, 23, 1,    0,  90,   0, 0, 3, 2, 0, 3,    3},
     {"", "", "....77......", "...7777...7.", "..777777.777", "88688886.888", "888888.88688", "86888888.868"}},
    // Extended play in a narrow crypt: a diamond on a heap of sunken blocks.
    {{ 8,  20, 0,    1,  0,    0, 0, 0, 0, 1, 5,    4},
     {"", "...D....", "..9AB...", ".BC19A..", "9A.E.BC.", "C1F2D39.", "ABC.9ABC", "GG9ABCGG"}},
}};
// clang-format on

uint8_t CellKind(char c) {
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'G') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

}  // namespace

MissionFile DemoMissionFile() {
    MissionFile file{};
    for (const MissionArt& art : kMissions) {
        missions::MissionRecord m{};
        missions::DecodeHeader(art.header, m);
        const int firstArtRow = m.height - static_cast<int>(art.bottomRows.size());
        for (int y = std::max(firstArtRow, 0); y < m.height; ++y) {
            const std::string_view row = art.bottomRows[y - firstArtRow];
            for (int x = 0; x < m.width && x < static_cast<int>(row.size()); ++x) {
                m.cells[missions::CellIndex(x, y)] = CellKind(row[x]);
            }
        }
        // The save's own encoding, hasBlock6 computed from the cells.
        std::array<uint8_t, missions::kMaxEntryBytes> entry;
        const size_t size = missions::EncodeEntry(m, entry);
        std::copy_n(entry.begin(), size, file.bytes.begin() + file.size);
        file.size += static_cast<int>(size);
    }
    return file;
}

}  // namespace demo
