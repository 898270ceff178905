// The command groups of mtool, in the order `mtool --help` lists them. A new
// group is one file defining its adder (see command.h) and one line here.
#pragma once

#include <initializer_list>

#include "mtool/command.h"

namespace mtool {

struct Group {
    const char* name;
    const char* summary;
    void (*add)(CLI::App& group, Commands& commands);
};

void AddPatchGroup(CLI::App& group, Commands& commands);
void AddTilesGroup(CLI::App& group, Commands& commands);
void AddMissionsGroup(CLI::App& group, Commands& commands);

inline constexpr std::initializer_list<Group> kGroups = {
    {"patch", "Create, inspect, check, apply and convert patches (QUORVELT, IPS, BPS)", AddPatchGroup},
    {"tiles", "See, pack and convert 8x8 tile files", AddTilesGroup},
    {"missions", "List mission files and draw their missions", AddMissionsGroup},
};

}  // namespace mtool
