// A mission file as the editor would take it: the missions it holds and the
// editor's verdict, decided by the editor's own loading rules
// (missions::ReadMissionEntries), never by a copy of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/mission_set.h"
#include "mtool/io.h"

namespace mtool {

struct MissionFile {
    // Slots 0..count-1 hold the missions read whole, before any problem;
    // count is 0 for an empty file. The rest of the slots are default
    // missions. current is 0, selectedBlock 1.
    std::unique_ptr<missions::MissionSet> set;
    missions::LoadResult verdict{missions::LoadStatus::kLoaded, 0};
    // The refused entry's header size (TooLarge).
    uint8_t refusedWidth = 0;
    uint8_t refusedHeight = 0;
};

// Reads the file (only as far as the editor would). Trouble when it cannot
// be read.
MissionFile ReadMissionFile(InputFile& input);

// "too-large", "too-many", "truncated"; empty when the file is valid.
std::string_view ProblemName(missions::LoadStatus status);

// Why the editor refuses or stops on the file, and what it then does, for a
// message; empty when the file is valid.
std::string ProblemText(const MissionFile& file);

}  // namespace mtool
