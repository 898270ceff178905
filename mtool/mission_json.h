// Missions as JSON, both ways: the objects that `missions list --json`
// prints and the reading of them back that `missions pack` does, and the
// bytes of a mission file made of a list of missions.
//
// A mission is one object: its 12 header fields by name in file order
// ("width", "height", "bombs", ..., "preview"; missions::kHeaderFields),
// each a whole number 0..255, and "cells", `height` rows of `width` whole
// numbers 0..255, top row first. Read back, "has_block6" may be left out
// (it is then computed from the cells, as a save does); every other field
// must be there, the size must fit the grid (width at most 15, height at
// most 31) and no other member is allowed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mission_set.h"

namespace mtool {

using MissionList = std::vector<missions::MissionRecord>;

// The largest JSON text that pack reads.
constexpr size_t kMaxMissionJsonBytes = size_t{16} << 20;

nlohmann::ordered_json MissionJson(const missions::MissionRecord& mission);

// The missions of the object that `missions list --json` prints ("valid",
// "problem" and "mission" are taken as list wrote them and not looked at):
// at most 100 of them. Trouble for `name`, naming the place at fault
// ("missions[2].cells[4][7]: 300 is not a whole number from 0 to 255").
MissionList MissionsFromJson(std::string_view text, const std::string& name);

// One mission from its object; trouble names it by `where`.
missions::MissionRecord MissionFromJson(const nlohmann::ordered_json& object, const std::string& where,
                                        const std::string& name);

// The mission file of the missions, each entry's header byte for byte as the
// record holds it (hasBlock6 included) and its playfield cells.
std::vector<uint8_t> MissionFileBytes(const MissionList& list);

}  // namespace mtool
