#include "editor/missions.h"

#include <algorithm>

#include "runtime/files.h"
#include "runtime/replace_file.h"
#include "runtime/text_out.h"

namespace editor {

namespace {

// Writes missions 0..count-1 as file entries, one block each.
int WriteEntries(rt::File& file, const MissionSet& set) {
    for (int i = 0; i < set.count; ++i) {
        std::array<uint8_t, kMaxEntryBytes> entry;
        const size_t used = EncodeEntry(set.missions[i], entry);
        int result = rt::TryWriteBlock(file, std::span<const uint8_t>(entry.data(), used));
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

MissionRecord& CurrentMission(MissionSet& set) { return set.missions[set.current]; }
const MissionRecord& CurrentMission(const MissionSet& set) { return set.missions[set.current]; }

void ResetMissions(MissionSet& set) {
    set.missions.fill(DefaultMission());
    set.current = 0;
    set.count = 1;
    set.selectedBlock = 1;
}

namespace {

// The mission file as the editor reads it: a read that the file cannot fill
// stops the program with run-time error 100, saying that the file ends
// inside the entry being read (mission `count`, counting from 0).
struct EditorFileSource {
    rt::File& file;
    const MissionSet& set;
    bool BeforeEnd() { return rt::BeforeEnd(file); }
    bool Read(std::span<uint8_t> buffer) {
        rt::ReadBlock(file, buffer, rt::Inside{"mission", set.count});
        return true;
    }
};

}  // namespace

LoadResult LoadMissions(MissionSet& set) {
    if (!FileExists(kMissionFileName)) return {LoadStatus::Loaded, 0};

    set.current = 0;
    rt::File file;
    rt::Open(file, kMissionFileName);
    EditorFileSource source{file, set};
    const LoadResult result = ReadMissionEntries(source, set);
    rt::Close(file);

    if (result.status != LoadStatus::Loaded) {
        // A refused file leaves nothing half-loaded behind.
        ResetMissions(set);
    } else if (set.count == 0) {
        // An empty file: keep the single default mission.
        set.count = 1;
    }
    return result;
}

MessageText RefusalMessage(const LoadResult& result) {
    MessageText text{};
    auto append = [&text](std::string_view part) {
        size_t room = text.chars.size() - text.size;
        text.size = static_cast<uint8_t>(text.size + part.copy(text.chars.data() + text.size, room));
    };
    if (result.status == LoadStatus::TooLarge) {
        append("Error: Mission ");
        append(rt::Decimal(result.mission).view());
        append(" in MISSION.MLX is larger than 15x31.");
    } else if (result.status == LoadStatus::TooMany) {
        append("Error: MISSION.MLX holds more than 100 missions.");
    }
    return text;
}

bool MissionFileImage::operator==(const MissionFileImage& other) const {
    return size == other.size &&
           std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), other.bytes.begin());
}

void EncodeMissionFile(const MissionSet& set, MissionFileImage& image) {
    image.size = 0;
    for (int i = 0; i < set.count; ++i) {
        const std::span<uint8_t, kMaxEntryBytes> entry(image.bytes.data() + image.size, kMaxEntryBytes);
        image.size += EncodeEntry(set.missions[i], entry);
    }
}

int SaveMissions(const MissionSet& set) { return SaveMissionsAs(set, kMissionFileName); }

int SaveMissionsAs(const MissionSet& set, const char* name) {
    rt::Replacement replacement;
    int result = rt::TryBeginReplace(replacement, name);
    if (result != 0) return result;
    result = WriteEntries(replacement.file, set);
    if (result != 0) {
        rt::AbandonReplace(replacement);
        return result;
    }
    return rt::TryCommitReplace(replacement);
}

bool FileExists(const char* name) {
    rt::File file;
    if (rt::TryOpen(file, name) != 0) return false;
    rt::Close(file);
    return true;
}

}  // namespace editor
