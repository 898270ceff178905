#include "editor/missions.h"

#include <sys/stat.h>

#include <algorithm>

#include "runtime/files.h"
#include "runtime/replace_file.h"
#include "runtime/text_out.h"

namespace editor {

namespace {

// Writes missions 0..count-1 as file entries, one block each.
int WriteEntries(rt::File& file, const missions::MissionSet& set) {
    for (int i = 0; i < set.count; ++i) {
        std::array<uint8_t, missions::kMaxEntryBytes> entry;
        const size_t used = missions::EncodeEntry(set.missions[i], entry);
        int result = rt::TryWriteBlock(file, std::span<const uint8_t>(entry.data(), used));
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

namespace {

// The mission file as the editor reads it: a read that the file cannot fill
// stops the program with run-time error 100, saying that the file ends
// inside the entry being read (mission `count`, counting from 0).
struct EditorFileSource {
    rt::File& file;
    const missions::MissionSet& set;
    bool BeforeEnd() { return rt::BeforeEnd(file); }
    bool Read(std::span<uint8_t> buffer) {
        rt::ReadBlock(file, buffer, rt::Inside{"mission", set.count});
        return true;
    }
};

}  // namespace

missions::LoadResult LoadMissions(missions::MissionSet& set, FileAccess& access) {
    rt::File file;
    if (FileExists(missions::kMissionFileName)) {
        rt::Open(file, missions::kMissionFileName);
        access = FileAccess::kReadWrite;
    } else if (rt::TryOpen(file, missions::kMissionFileName, rt::Use::kOnlyRead) == 0) {
        // Shown, with the title saying so, rather than left out.
        access = FileAccess::kReadOnly;
    } else {
        access = FileAccess::kNone;
        return {missions::LoadStatus::kLoaded, 0};
    }

    set.current = 0;
    EditorFileSource source{file, set};
    const missions::LoadResult result = missions::ReadMissionEntries(source, set);
    rt::Close(file);

    if (result.status != missions::LoadStatus::kLoaded) {
        // A refused file leaves nothing half-loaded behind.
        missions::ResetMissions(set);
    } else if (set.count == 0) {
        // An empty file: keep the single default mission.
        set.count = 1;
    }
    return result;
}

missions::LoadResult LoadMissions(missions::MissionSet& set) {
    FileAccess access = FileAccess::kNone;
    return LoadMissions(set, access);
}

MessageText RefusalMessage(const missions::LoadResult& result) {
    MessageText text{};
    auto append = [&text](std::string_view part) {
        size_t room = text.chars.size() - text.size;
        text.size = static_cast<uint8_t>(text.size + part.copy(text.chars.data() + text.size, room));
    };
    if (result.status == missions::LoadStatus::kTooLarge) {
        append("Error: Mission ");
        append(rt::Decimal(result.mission).view());
        append(" in MISSION.MLX is larger than 15x31.");
    } else if (result.status == missions::LoadStatus::kTooMany) {
        append("Error: MISSION.MLX holds more than 100 missions.");
    }
    return text;
}

int SaveMissions(const missions::MissionSet& set) {
    rt::Replacement replacement;
    int result = rt::TryBeginReplace(replacement, missions::kMissionFileName);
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

FileStamp StampOf(const char* name) {
    struct stat info {};
    if (::stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return FileStamp{};
    constexpr int64_t kNs = 1000000000;
    return FileStamp{true,
                     static_cast<uint64_t>(info.st_dev),
                     static_cast<uint64_t>(info.st_ino),
                     static_cast<int64_t>(info.st_size),
                     static_cast<int64_t>(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec,
                     static_cast<int64_t>(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec};
}

}  // namespace editor
