#include "editor/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>

#include "formats/mission_set.h"
#include "runtime/hex_text.h"
#include "runtime/replace_file.h"
#include "runtime/text_out.h"

namespace editor::recovery {

namespace {

// Text put together in a fixed buffer, cut where the buffer ends (one byte
// is kept for a NUL).
struct Text {
    std::span<char> out;
    size_t used = 0;
    bool cut = false;

    void Add(std::string_view part) {
        for (char c : part) {
            if (used + 1 >= out.size()) {
                cut = true;
                return;
            }
            out[used++] = c;
        }
    }
    void AddNumber(int64_t value) { Add(rt::Decimal(value).view()); }
    size_t End() {
        if (!out.empty()) out[used] = '\0';
        return used;
    }
};

constexpr std::string_view kMissionName = "MISSION.MLX";
constexpr std::string_view kUnsavedEnd = ".unsaved";

// The path of the folder's MISSION.MLX, in pieces that need no buffer.
struct MissionPath {
    std::string_view folder;
    bool slash;  // a "/" goes between the folder and the name

    template <typename Visit>
    void ForEach(Visit visit) const {
        for (char c : folder) visit(c);
        if (slash) visit('/');
        for (char c : kMissionName) visit(c);
    }
};

void AddEscaped(Text& text, char c) {
    if (c == '%') {
        text.Add("%25");
    } else if (c == '/') {
        text.Add("%2F");
    } else {
        text.Add(std::string_view(&c, 1));
    }
}

// FNV-1a over the path, 64 bits.
uint64_t HashOf(const MissionPath& path) {
    uint64_t h = 14695981039346656037ull;
    path.ForEach([&h](char c) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    });
    return h;
}

// Copies `text` into `out`; false when it does not fit.
bool CopyInto(std::string_view text, rt::PathText& out) {
    if (text.size() >= out.size()) return false;
    text.copy(out.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

struct stat LookUp(const char* path, bool& found) {
    struct stat st {};
    found = ::lstat(path, &st) == 0;
    return st;
}

void Hold(Kept& kept, const char* path) {
    Forget(kept);
    CopyInto(path, kept.path);
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    // Never in the place of a standard stream that is closed.
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        fd = moved;
    }
    kept.fd = fd;
    kept.held = fd >= 0;
}

// Makes the state folder and the folders above it that are missing
// (private, as the state folder should be); what fails shows when the file
// is written.
void MakeFolders(const rt::PathText& folder) {
    rt::PathText part{};
    const size_t size = std::strlen(folder.data());
    for (size_t i = 1; i < size; ++i) {
        if (folder[i] != '/') continue;
        std::memcpy(part.data(), folder.data(), i);
        part[i] = '\0';
        (void)::mkdir(part.data(), 0700);
    }
}

// Writes a new file under the first free name from `first`; false with the
// reason when none could be written.
bool KeepUnder(std::string_view first, Kept& kept, std::span<const uint8_t> bytes, int& error) {
    for (int number = 1; number <= kMaxNumber; ++number) {
        rt::PathText name;
        if (!Candidate(first, number, name)) {
            error = rt::kNameTooLong;
            return false;
        }
        const int result = rt::TryWriteNewFile(name.data(), bytes);
        if (result == 0) {
            Hold(kept, name.data());
            return true;
        }
        if (rt::LastFailureCause() != EEXIST) {
            error = result;
            return false;
        }
    }
    error = kAllTaken;
    return false;
}

bool InStateFolder(const Kept& kept) { return kept.path[0] == '/'; }

void AddReason(Text& text, int error) {
    if (error == kAllTaken) {
        text.Add("every name up to .");
        text.AddNumber(kMaxNumber);
        text.Add(" is taken");
    } else {
        text.Add("run-time error ");
        text.AddNumber(error);
    }
}

// The numbers of `first`'s names that its folder holds, from one listing
// of the folder rather than a look at every candidate: a look costs little
// natively but much in the web edition's folder in memory. A folder that
// cannot be listed (one that may only be passed through) counts every
// number, so that each is looked at as before.
using NumbersPresent = std::array<bool, kMaxNumber + 1>;

void ListNumbers(std::string_view first, NumbersPresent& present) {
    const size_t slash = first.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? first : first.substr(slash + 1);
    rt::PathText folder;
    if (slash == std::string_view::npos) {
        CopyInto(".", folder);
    } else if (!CopyInto(first.substr(0, slash == 0 ? 1 : slash), folder)) {
        present.fill(true);
        return;
    }
    DIR* dir = ::opendir(folder.data());
    if (dir == nullptr) {
        if (errno != ENOENT && errno != ENOTDIR) present.fill(true);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, base.size()) != base) continue;
        const std::string_view rest = name.substr(base.size());
        if (rest.empty()) {
            present[1] = true;
            continue;
        }
        // ".N", N from 2 to kMaxNumber as Candidate writes it.
        if (rest.size() < 2 || rest.size() > 4 || rest[0] != '.' || rest[1] == '0') continue;
        int number = 0;
        for (char c : rest.substr(1)) number = c >= '0' && c <= '9' && number >= 0 ? number * 10 + (c - '0') : -1;
        if (number >= 2 && number <= kMaxNumber) present[static_cast<size_t>(number)] = true;
    }
    ::closedir(dir);
}

// A file's bytes in memory, for the loading rules.
struct MemorySource {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool BeforeEnd() const { return at < bytes.size(); }
    bool Read(std::span<uint8_t> buffer) {
        if (bytes.size() - at < buffer.size()) return false;
        std::memcpy(buffer.data(), bytes.data() + at, buffer.size());
        at += buffer.size();
        return true;
    }
};

}  // namespace

size_t NameForFolder(std::string_view folder, std::span<char, kMaxStateName + 1> out) {
    const MissionPath path{folder, folder.empty() || folder.back() != '/'};
    // The whole path escaped, as long as it is.
    std::array<char, 3 * rt::kMaxPath + 16> whole{};
    Text escaped{whole};
    path.ForEach([&escaped](char c) { AddEscaped(escaped, c); });
    escaped.Add(kUnsavedEnd);
    const std::string_view all(whole.data(), escaped.End());

    Text name{out};
    if (all.size() <= kMaxStateName && !escaped.cut) {
        name.Add(all);
        return name.End();
    }
    const uint64_t hash = HashOf(path);
    name.Add("#");
    name.Add(hex::HexLong(static_cast<uint32_t>(hash >> 32)).view());
    name.Add(hex::HexLong(static_cast<uint32_t>(hash)).view());
    name.Add("~");
    // The end of the path, from the start of an escape on.
    size_t from = all.size() - (kMaxStateName - name.used);
    while (from < all.size() && (all[from - 1] == '%' || all[from - 2] == '%')) ++from;
    name.Add(all.substr(from));
    return name.End();
}

void MakePlaces(Places& places, std::string_view folder, const char* stateHome, const char* home) {
    places.stateFolder[0] = '\0';
    places.elsewhere[0] = '\0';
    Text text{places.stateFolder};
    if (stateHome != nullptr && stateHome[0] == '/') {
        text.Add(stateHome);
    } else if (home != nullptr && home[0] == '/') {
        text.Add(home);
        if (text.used > 0 && places.stateFolder[text.used - 1] == '/') --text.used;
        text.Add("/.local/state");
    } else {
        return;
    }
    if (text.used > 0 && places.stateFolder[text.used - 1] == '/') --text.used;
    text.Add("/misedit/");
    std::array<char, kMaxStateName + 1> name{};
    const size_t nameSize = NameForFolder(folder, name);
    const size_t size = text.End();
    if (text.cut || size + nameSize + 5 >= places.elsewhere.size()) {
        places.stateFolder[0] = '\0';
        return;
    }
    std::memcpy(places.elsewhere.data(), places.stateFolder.data(), size);
    std::memcpy(places.elsewhere.data() + size, name.data(), nameSize + 1);
}

bool Candidate(std::string_view first, int number, rt::PathText& out) {
    Text text{out};
    text.Add(first);
    if (number > 1) {
        text.Add(".");
        text.AddNumber(number);
    }
    text.End();
    return !text.cut;
}

bool FindNewest(const Places& places, rt::PathText& path) {
    bool any = false;
    timespec newest{};
    for (std::string_view first : {kBesideName, std::string_view(places.elsewhere.data())}) {
        if (first.empty()) continue;
        NumbersPresent present{};
        ListNumbers(first, present);
        for (int number = 1; number <= kMaxNumber; ++number) {
            if (!present[static_cast<size_t>(number)]) continue;
            rt::PathText name;
            if (!Candidate(first, number, name)) break;
            bool found = false;
            const struct stat st = LookUp(name.data(), found);
            if (!found || !S_ISREG(st.st_mode)) continue;
            const timespec when = st.st_mtim;
            if (any &&
                (when.tv_sec < newest.tv_sec || (when.tv_sec == newest.tv_sec && when.tv_nsec <= newest.tv_nsec)))
                continue;
            any = true;
            newest = when;
            path = name;
        }
    }
    return any;
}

bool StillHeld(const Kept& kept) {
    if (!kept.held) return false;
    struct stat held {};
    bool found = false;
    const struct stat named = LookUp(kept.path.data(), found);
    return found && ::fstat(kept.fd, &held) == 0 && S_ISREG(named.st_mode) && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

Outcome Keep(const Places& places, Kept& kept, std::span<const uint8_t> bytes) {
    Outcome outcome{};
    if (StillHeld(kept)) {
        const int result = rt::TryReplaceFile(kept.path.data(), bytes);
        if (result == 0) {
            Hold(kept, kept.path.data());
            outcome.kept = true;
            outcome.elsewhere = InStateFolder(kept);
            return outcome;
        }
        (InStateFolder(kept) ? outcome.elsewhereError : outcome.besideError) = result;
    }
    Kept now{};
    if (KeepUnder(kBesideName, now, bytes, outcome.besideError)) {
        outcome.kept = true;
    } else if (places.elsewhere[0] == '\0') {
        outcome.elsewhereError = kNoStateFolder;
    } else {
        MakeFolders(places.stateFolder);
        outcome.kept = KeepUnder(places.elsewhere.data(), now, bytes, outcome.elsewhereError);
        outcome.elsewhere = outcome.kept;
    }
    if (!outcome.kept) return outcome;
    // The file written before, which could not be brought up to date, goes.
    if (StillHeld(kept)) (void)::unlink(kept.path.data());
    Forget(kept);
    kept = now;
    return outcome;
}

void Drop(Kept& kept) {
    if (StillHeld(kept)) (void)rt::TryRemove(kept.path.data());
    Forget(kept);
}

void Forget(Kept& kept) {
    if (kept.held) ::close(kept.fd);
    kept.fd = -1;
    kept.held = false;
}

size_t DescribeOutcome(const Outcome& outcome, const Kept& kept, int setMissions, int fileMissions,
                       std::span<char> out) {
    Text text{out};
    if (outcome.kept) {
        text.Add("Unsaved changes kept in ");
        text.Add(kept.path.data());
        if (outcome.elsewhere && outcome.besideError != 0) {
            text.Add(" (the folder of MISSION.MLX could not take them: ");
            AddReason(text, outcome.besideError);
            text.Add(")");
        }
        if (fileMissions > setMissions) {
            text.Add("; it holds ");
            text.AddNumber(setMissions);
            text.Add(setMissions == 1 ? " mission, " : " missions, ");
            text.Add("fewer than the ");
            text.AddNumber(fileMissions);
            text.Add(" of MISSION.MLX");
        }
        text.Add(".");
        return text.End();
    }
    text.Add("Error: The unsaved changes are lost: the folder of MISSION.MLX could not take them (");
    AddReason(text, outcome.besideError);
    if (outcome.elsewhereError == kNoStateFolder) {
        text.Add("), and no state folder is known (neither XDG_STATE_HOME nor HOME is set).");
    } else {
        text.Add("), nor the state folder (");
        AddReason(text, outcome.elsewhereError);
        text.Add(").");
    }
    return text.End();
}

int CountMissionsIn(std::span<const uint8_t> bytes) {
    static missions::MissionSet set;
    MemorySource source{bytes};
    const missions::LoadResult result = missions::ReadMissionEntries(source, set);
    return result.status == missions::LoadStatus::kLoaded ? set.count : -1;
}

namespace {

// One byte more than the largest file the editor takes.
using FileBytes = std::array<uint8_t, missions::kMaxMissions * missions::kMaxEntryBytes + 1>;

// The bytes of the file `path`, or false when it cannot be read.
bool ReadWhole(const char* path, FileBytes& bytes, size_t& size) {
    rt::File file;
    if (rt::TryOpen(file, path, rt::Use::kOnlyRead) != 0) return false;
    size = 0;
    const int read = rt::TryReadUpTo(file, bytes, size);
    (void)rt::TryClose(file);
    return read == 0;
}

}  // namespace

int CountMissions(const char* path) {
    static FileBytes bytes;
    size_t size = 0;
    if (!ReadWhole(path, bytes, size)) return -1;
    return CountMissionsIn(std::span<const uint8_t>(bytes.data(), size));
}

bool ReadMissions(const char* path, missions::MissionSet& set) {
    static FileBytes bytes;
    static missions::MissionSet read;
    size_t size = 0;
    if (!ReadWhole(path, bytes, size)) return false;
    MemorySource source{std::span<const uint8_t>(bytes.data(), size)};
    if (missions::ReadMissionEntries(source, read).status != missions::LoadStatus::kLoaded || read.count == 0) {
        return false;
    }
    set.missions = read.missions;
    set.count = read.count;
    set.current = 0;
    return true;
}

void Adopt(Kept& kept, const char* path) { Hold(kept, path); }

}  // namespace editor::recovery
