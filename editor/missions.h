// The editor's mission file: "MISSION.MLX" (formats/mission_set.h) read at
// start-up and written on the save key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/mission_set.h"

namespace editor {

// How the editor may use "MISSION.MLX": not at all (it is missing, or cannot
// even be read), read and written, or only read (a read-only file, say).
enum class FileAccess { kNone, kReadWrite, kReadOnly };

// Replaces the set by the missions of "MISSION.MLX" when FileExists says it
// can be opened, or when it can at least be opened for reading; otherwise
// leaves the set as it is. `access` says which. Relies on ResetMissions
// having run first. An empty file leaves the single default mission. A file
// that ends inside an entry stops the program with run-time error 100.
// Entries that the grid cannot hold are refused (before their cells are
// read); the set then holds only part of the file.
missions::LoadResult LoadMissions(missions::MissionSet& set, FileAccess& access);
missions::LoadResult LoadMissions(missions::MissionSet& set);

// The text the editor shows for a refused file, without a line end.
struct MessageText {
    std::array<char, 64> chars;
    uint8_t size;
    std::string_view view() const { return {chars.data(), size}; }
};
MessageText RefusalMessage(const missions::LoadResult& result);

// Writes missions 0..count-1 to "MISSION.MLX" without ever destroying the
// old file, through the run-time's replacement (runtime/replace_file.h): the
// new contents take the old file's place only when all of them are on the
// disk; its permission bits carry over, a link stays a link, and an existing
// "MISSION.MLX" that cannot be opened for writing is not replaced. Each
// entry's hasBlock6 byte is computed from its playfield (EncodeEntry); the
// set itself is not changed.
// Returns 0 on success, else the run-time error number of the failure; then
// the old file is as it was and no temporary file is left behind.
int SaveMissions(const missions::MissionSet& set);

// True when the file exists and opens for reading and writing.
bool FileExists(const char* name);

// What tells one state of a file on the disk from another: a file written
// anew, replaced or changed in place gets another stamp.
struct FileStamp {
    bool regular;  // a regular file is there (the rest is 0 otherwise)
    uint64_t device;
    uint64_t inode;
    int64_t size;
    int64_t modifiedNs;  // the time of the last write
    int64_t changedNs;   // the time of the last change of any kind
    bool operator==(const FileStamp&) const = default;
};

// The stamp of `name` (following links); all 0 when it is missing or no
// regular file. Counts no operation of the run-time's test seam.
FileStamp StampOf(const char* name);

}  // namespace editor
