#include "editor/missions.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "runtime/files.h"
#include "runtime/text_out.h"

namespace editor {

namespace {

// The mission file's path, ".tmp" and a number of up to two digits.
using TempName = std::array<char, rt::kMaxPath + 8>;

// Creates a temporary file beside the file `path` under a name that no file
// has yet, so that nothing already there is overwritten. Returns 0 or the
// error number; `name` receives the name used.
int CreateTemporary(rt::File& file, const rt::PathText& path, TempName& name, unsigned mode) {
    const int exists = rt::ErrorNumberFor(EEXIST, path.data());
    const std::string_view base(path.data());
    for (int attempt = 0; attempt < 100; ++attempt) {
        size_t used = base.copy(name.data(), base.size());
        used += std::string_view(".tmp").copy(name.data() + used, 4);
        if (attempt > 0) {
            const rt::DecimalText digits = rt::Decimal(attempt);
            used += digits.view().copy(name.data() + used, digits.size);
        }
        name[used] = '\0';
        int result = rt::TryCreateNew(file, name.data(), mode);
        if (result != exists) return result;
    }
    return exists;
}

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

// Fails with the error number when an existing mission file cannot be
// opened for writing; tells whether there is one to replace and its mode.
int ProbeMissionFile(const char* path, bool& exists, unsigned& mode) {
    exists = false;
    int result = rt::TryGetMode(path, mode);
    if (result == rt::kFileNotFound) return 0;
    if (result != 0) return result;
    exists = true;
    rt::File probe;
    result = rt::TryOpen(probe, path);
    if (result != 0) return result;
    return rt::TryClose(probe);
}

// The file that a save of `name` writes: a symbolic link's target, also
// when the link (or a chain of links) points to a file not yet there; the
// links then stay, and the file is created.
int FollowLink(const char* name, rt::PathText& path) {
    int result = rt::TryFollowLink(name, path);
    if (result != 0) return result;
    constexpr int kMaxHops = 40;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        struct stat info {};
        if (::lstat(path.data(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
        std::array<char, rt::kMaxPath> text{};
        const ssize_t size = ::readlink(path.data(), text.data(), text.size() - 1);
        if (size <= 0) return 0;
        // A relative link text counts from the link's own folder.
        const std::string_view target(text.data(), static_cast<size_t>(size));
        const std::string_view link(path.data());
        const size_t slash = link.rfind('/');
        const size_t keep = target.front() == '/' || slash == std::string_view::npos ? 0 : slash + 1;
        if (keep + target.size() + 1 > path.size()) return rt::ErrorNumberFor(ENAMETOOLONG, name);
        target.copy(path.data() + keep, target.size());
        path[keep + target.size()] = '\0';
    }
    return rt::ErrorNumberFor(ELOOP, name);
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

missions::LoadResult LoadMissions(missions::MissionSet& set) {
    if (!FileExists(missions::kMissionFileName)) return {missions::LoadStatus::Loaded, 0};

    set.current = 0;
    rt::File file;
    rt::Open(file, missions::kMissionFileName);
    EditorFileSource source{file, set};
    const missions::LoadResult result = missions::ReadMissionEntries(source, set);
    rt::Close(file);

    if (result.status != missions::LoadStatus::Loaded) {
        // A refused file leaves nothing half-loaded behind.
        missions::ResetMissions(set);
    } else if (set.count == 0) {
        // An empty file: keep the single default mission.
        set.count = 1;
    }
    return result;
}

MessageText RefusalMessage(const missions::LoadResult& result) {
    MessageText text{};
    auto append = [&text](std::string_view part) {
        size_t room = text.chars.size() - text.size;
        text.size = static_cast<uint8_t>(text.size + part.copy(text.chars.data() + text.size, room));
    };
    if (result.status == missions::LoadStatus::TooLarge) {
        append("Error: Mission ");
        append(rt::Decimal(result.mission).view());
        append(" in MISSION.MLX is larger than 15x31.");
    } else if (result.status == missions::LoadStatus::TooMany) {
        append("Error: MISSION.MLX holds more than 100 missions.");
    }
    return text;
}

int SaveMissions(const missions::MissionSet& set) { return SaveMissionsAs(set, missions::kMissionFileName); }

int SaveMissionsAs(const missions::MissionSet& set, const char* name) {
    // A mission file that is a link to a file elsewhere is saved there, and
    // the link stays.
    rt::PathText path;
    int result = FollowLink(name, path);
    if (result != 0) return result;

    bool replacing = false;
    unsigned oldMode = 0;
    result = ProbeMissionFile(path.data(), replacing, oldMode);
    if (result != 0) return result;

    TempName tempName;
    rt::File temp;
    // A replacement starts private and takes the old file's bits below; a
    // new file gets the usual mode less the umask.
    result = CreateTemporary(temp, path, tempName, replacing ? 0600u : 0666u);
    if (result != 0) return result;

    result = WriteEntries(temp, set);
    if (result == 0 && replacing) result = rt::TrySetMode(temp, oldMode);
    if (result == 0) result = rt::TrySync(temp);
    int closed = rt::TryClose(temp);
    if (result == 0) result = closed;
    if (result == 0) result = rt::TryRename(tempName.data(), path.data());
    if (result != 0) {
        rt::TryRemove(tempName.data());
        return result;
    }
    return 0;
}

bool FileExists(const char* name) {
    rt::File file;
    if (rt::TryOpen(file, name) != 0) return false;
    rt::Close(file);
    return true;
}

}  // namespace editor
