// The recovery files: where the editor keeps the missions of a run that
// ends without saving them (and, while it runs, what autosave brings up to
// date), and how a later run finds them.
//
// A run's recovery file lies beside MISSION.MLX, as "MISSION.MLX.unsaved"
// or, when that name is taken, under the first free number from 2 on
// ("MISSION.MLX.unsaved.2", ".3", ...): a run never replaces a file that it
// did not write itself. When the folder cannot take it, it goes to the
// state folder ($XDG_STATE_HOME/misedit/, ~/.local/state/misedit/ without
// it), under a name made from the path of MISSION.MLX (NameForFolder),
// numbered the same way.
//
// Everything a stop needs is worked out at the start (Places): keeping the
// changes then fills fixed buffers and makes system calls only, so that a
// signal handler may do it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/mission_set.h"
#include "runtime/files.h"

namespace editor::recovery {

// The first name beside MISSION.MLX; the others add ".2" to ".999".
inline constexpr std::string_view kBesideName = "MISSION.MLX.unsaved";
inline constexpr int kMaxNumber = 999;
// The longest name made from a folder's path; room is left for ".999".
inline constexpr size_t kMaxStateName = 240;

// Where a run may keep its recovery file besides MISSION.MLX's folder.
struct Places {
    rt::PathText stateFolder;  // with its last slash; empty when no state folder is known
    rt::PathText elsewhere;    // the first name in it (stateFolder + NameForFolder); empty when none
};

// The name of a folder's recovery files in the state folder: the absolute
// path of its MISSION.MLX with "%" written "%25" and "/" written "%2F",
// then ".unsaved": "/home/ann/game" gives
// "%2Fhome%2Fann%2Fgame%2FMISSION.MLX.unsaved". No two folders share a
// name. One longer than kMaxStateName keeps the end of the path behind a
// hash of the whole ("#" and 16 hexadecimal digits, then "~" and the
// end). Writes the name with a NUL after it; returns its size.
size_t NameForFolder(std::string_view folder, std::span<char, kMaxStateName + 1> out);

// Works out the places for the folder `folder` (an absolute path) from
// XDG_STATE_HOME and HOME as given (nullptr when not set; a relative
// XDG_STATE_HOME counts as not set).
void MakePlaces(Places& places, std::string_view folder, const char* stateHome, const char* home);

// Candidate `number` (1 to kMaxNumber) of the names from `first`: `first`
// itself for 1, "first.N" from 2 on; false when it does not fit.
bool Candidate(std::string_view first, int number, rt::PathText& out);

// The newest recovery file of the folder (the latest change), beside
// MISSION.MLX (relative to the current folder) or in the state folder;
// only regular files count. False when there is none.
bool FindNewest(const Places& places, rt::PathText& path);

// This run's recovery file, once it has written one. The run holds it
// open (for reading), so that its inode cannot be given to another file:
// a file that took its name since is told apart and never replaced.
struct Kept {
    rt::PathText path;
    int fd = -1;  // -1 while none is held
    bool held = false;
};

// Why a recovery file could not be written to a place: 0 when it was not
// tried (or was written), a run-time error number, kNoStateFolder, or
// kAllTaken when every numbered name was taken.
inline constexpr int kNoStateFolder = -1;
inline constexpr int kAllTaken = -2;

struct Outcome {
    bool kept;           // written: Kept says where
    bool elsewhere;      // written in the state folder
    int besideError;     // why not beside MISSION.MLX
    int elsewhereError;  // why not in the state folder
};

// Writes `bytes` as the run's recovery file: over the file that it wrote
// before while that is still the one it wrote, else as a new file under the
// first free name beside MISSION.MLX, else in the state folder (made when
// missing). A file written under a new name takes the place of the one
// held before. Async-signal-safe.
Outcome Keep(const Places& places, Kept& kept, std::span<const uint8_t> bytes);

// True while the run's file is there as it wrote it.
bool StillHeld(const Kept& kept);

// Removes the run's recovery file when it is still the one it wrote; the
// run then holds none. Forget lets it go without removing it.
void Drop(Kept& kept);
void Forget(Kept& kept);

// The line on standard error after Keep, without a line end: where the
// changes are, or that they are lost and why. With `fileMissions` 0 or
// more (the missions of MISSION.MLX as last read or written) and more than
// `setMissions`, it says that the recovery file holds fewer. Returns the
// size; async-signal-safe.
size_t DescribeOutcome(const Outcome& outcome, const Kept& kept, int setMissions, int fileMissions,
                       std::span<char> out);

// The missions in a mission file's bytes, or -1 when the editor would
// refuse them; async-signal-safe.
int CountMissionsIn(std::span<const uint8_t> bytes);
// The missions in a mission file, or -1 when it cannot be read or the
// editor would refuse it.
int CountMissions(const char* path);

// Reads the missions of the mission file `path` into `set` (its missions
// and count; the rest stays). False, with `set` as it was, when the file
// cannot be read, holds no mission or would be refused.
bool ReadMissions(const char* path, missions::MissionSet& set);

// Takes the recovery file `path` as the run's own, as if the run had
// written it: the run brings it up to date from then on, and a save
// removes it.
void Adopt(Kept& kept, const char* path);

}  // namespace editor::recovery
