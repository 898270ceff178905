#include "tools/demo_assets/demo_missions.h"

#include <string_view>

namespace demo {

namespace {

// A playfield's lowest rows, top to bottom; the rows above are empty. A
// cell is '.' for empty or the block kind as a digit 1..9 or letter A..G
// (10..16).
struct MissionArt {
    uint8_t width;
    uint8_t height;
    uint8_t bombs;
    uint8_t extended;
    uint8_t countdown;
    uint8_t singleCount;
    uint8_t doubleCount;
    uint8_t tripleCount;
    uint8_t morlixCount;
    uint8_t speed;
    uint8_t preview;
    std::array<std::string_view, 8> bottomRows;
};

constexpr std::array<MissionArt, kMissionCount> kMissions = {{
    // A gentle start: the default size, a ragged floor of plain blocks.
    {10,
     22,
     0,
     0,
     0,
     4,
     2,
     0,
     0,
     1,
     2,
     {"", "", "", "5.......2.", "45....3.21", "1234.51234", "23451.3451", "3412.45123"}},
    // Bombs in a brick cellar under a stone heap, against the clock.
    {12,
     23,
     1,
     0,
     90,
     0,
     3,
     2,
     0,
     3,
     3,
     {"", "", "....77......", "...7777...7.", "..777777.777", "88688886.888", "888888.88688", "86888888.868"}},
    // Extended play in a narrow crypt: a diamond on a heap of sunken blocks.
    {8,
     20,
     0,
     1,
     0,
     0,
     0,
     0,
     1,
     5,
     4,
     {"", "...D....", "..9AB...", ".BC19A..", "9A.E.BC.", "C1F2D39.", "ABC.9ABC", "GG9ABCGG"}},
}};

uint8_t CellKind(char c) {
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'G') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

}  // namespace

MissionFile DemoMissionFile() {
    MissionFile file{};
    for (const MissionArt& m : kMissions) {
        // The cells first: hasBlock6 in the header depends on them.
        std::array<uint8_t, 15 * 31> cells{};
        const int firstArtRow = m.height - static_cast<int>(m.bottomRows.size());
        uint8_t hasBlock6 = 0;
        for (int y = 0; y < m.height; ++y) {
            if (y < firstArtRow) continue;
            const std::string_view row = m.bottomRows[y - firstArtRow];
            for (int x = 0; x < m.width && x < static_cast<int>(row.size()); ++x) {
                const uint8_t kind = CellKind(row[x]);
                cells[m.width * y + x] = kind;
                if (kind == 6) hasBlock6 = 1;
            }
        }
        const std::array<uint8_t, 12> header = {m.width,       m.height,      m.bombs,       m.extended,
                                                m.countdown,   hasBlock6,     m.singleCount, m.doubleCount,
                                                m.tripleCount, m.morlixCount, m.speed,       m.preview};
        for (uint8_t b : header) file.bytes[file.size++] = b;
        for (int i = 0; i < m.width * m.height; ++i) file.bytes[file.size++] = cells[i];
    }
    return file;
}

}  // namespace demo
