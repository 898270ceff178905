// Mission file entries for tests, written byte by byte from the file's
// layout and not through the code under test:
//
//   12 header bytes: 0 width, 1 height, 2 bombs, 3 extended, 4 countdown,
//                    5 hasBlock6, 6 single, 7 double, 8 triple, 9 morlix,
//                    10 speed, 11 preview
//   then width x height cells, one byte (the block kind) each, row by row:
//                    the cell at column x, row y is byte 12 + width * y + x
//
// The file is its entries back to back, with nothing before, between or
// after them. The header is taken as given: a test may write any value,
// also the ones the editor's keys never make.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace testsupport {

using MissionHeader = std::array<uint8_t, 12>;

// The default mission's header: 10 x 22, speed 1, preview 2, the rest 0.
inline constexpr MissionHeader kDefaultMissionHeader = {0x0A, 0x16, 0x00, 0x00, 0x00, 0x00,
                                                        0x00, 0x00, 0x00, 0x00, 0x01, 0x02};

// The entry of `header` whose cell at column x, row y holds kind(x, y).
template <std::invocable<int, int> Kind>
std::string MissionEntry(const MissionHeader& header, Kind kind) {
    std::string entry(header.begin(), header.end());
    for (int y = 0; y < header[1]; ++y) {
        for (int x = 0; x < header[0]; ++x) entry.push_back(static_cast<char>(kind(x, y)));
    }
    return entry;
}

// The entry of `header` with every cell `fill`.
inline std::string MissionEntry(const MissionHeader& header = kDefaultMissionHeader, uint8_t fill = 0) {
    return MissionEntry(header, [fill](int, int) { return fill; });
}

// The entry of `header` with the cells given as {width * y + x, kind}, and
// every other cell empty.
inline std::string MissionEntry(const MissionHeader& header, std::initializer_list<std::pair<int, uint8_t>> cells) {
    std::string entry = MissionEntry(header);
    for (const auto& [at, kind] : cells) entry.at(12 + static_cast<size_t>(at)) = static_cast<char>(kind);
    return entry;
}

}  // namespace testsupport
