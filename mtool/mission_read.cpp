#include "mtool/mission_read.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "mtool/io.h"

namespace mtool {

namespace {

using missions::LoadStatus;

// More than the editor ever reads: 100 entries of the largest size, and one
// byte that tells whether another entry follows.
constexpr size_t kEditorReadsAtMost = size_t{missions::kMaxMissions} * missions::kMaxEntryBytes + 1;

// The file's bytes in memory, walked as the editor walks its file.
struct MemorySource {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    size_t lastRead = 0;  // where the last read began
    bool BeforeEnd() const { return at < bytes.size(); }
    bool Read(std::span<uint8_t> buffer) {
        lastRead = at;
        if (bytes.size() - at < buffer.size()) {
            at = bytes.size();
            return false;
        }
        std::memcpy(buffer.data(), bytes.data() + at, buffer.size());
        at += buffer.size();
        return true;
    }
};

struct ProblemEntry {
    LoadStatus status;
    std::string_view name;
};

constexpr ProblemEntry kProblemNames[] = {
    {LoadStatus::kLoaded, ""},
    {LoadStatus::kTooLarge, "too-large"},
    {LoadStatus::kTooMany, "too-many"},
    {LoadStatus::kTruncated, "truncated"},
};

}  // namespace

MissionFile ReadMissionFile(InputFile& input) {
    std::vector<uint8_t> bytes(kEditorReadsAtMost);
    bytes.resize(input.ReadFull(bytes));

    MissionFile file;
    file.set = std::make_unique<missions::MissionSet>();
    missions::ResetMissions(*file.set);
    MemorySource source{bytes};
    file.verdict = missions::ReadMissionEntries(source, *file.set);
    if (file.verdict.status == LoadStatus::kTooLarge) {
        file.refusedWidth = bytes[source.lastRead + missions::kWidthByte];
        file.refusedHeight = bytes[source.lastRead + missions::kHeightByte];
    }
    return file;
}

std::string_view ProblemName(LoadStatus status) {
    for (const ProblemEntry& e : kProblemNames) {
        if (e.status == status) return e.name;
    }
    return "";
}

std::string ProblemText(const MissionFile& file) {
    const std::string mission = "mission " + std::to_string(file.verdict.mission);
    switch (file.verdict.status) {
        case LoadStatus::kLoaded:
            return "";
        case LoadStatus::kTooLarge:
            return mission + " is " + std::to_string(file.refusedWidth) + " x " + std::to_string(file.refusedHeight) +
                   " cells, larger than the 15 x 31 the editor holds; the editor refuses the file";
        case LoadStatus::kTooMany:
            return "holds more than 100 missions; the editor refuses the file";
        case LoadStatus::kTruncated:
            return "the file ends inside " + mission + "; the editor stops with run-time error 100";
    }
    return "";
}

}  // namespace mtool
