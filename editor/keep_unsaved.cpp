#include "editor/keep_unsaved.h"

#include <unistd.h>
#include <array>
#include <cstdlib>
#include <span>
#include <string>

#include "display/console.h"
#include "editor/questions.h"
#include "runtime/files.h"
#include "runtime/text_out.h"

namespace editor {

namespace {

std::span<const uint8_t> BytesOf(const missions::MissionFileImage& image) { return {image.bytes.data(), image.size}; }

// The image of the set as it stands; held beside the functions, as it is
// too large for a signal handler's stack.
missions::MissionFileImage& ImageNow(const EditorState& state) {
    static missions::MissionFileImage image;
    missions::EncodeMissionFile(state.set, image);
    return image;
}

}  // namespace

void StartRecovery(RunRecovery& recovery) {
    std::array<char, rt::kMaxPath> folder{};
    const char* where = ::getcwd(folder.data(), folder.size());
    recovery::MakePlaces(recovery.places, where != nullptr ? where : "", std::getenv("XDG_STATE_HOME"),
                         std::getenv("HOME"));
    if (where == nullptr) recovery.places.elsewhere[0] = '\0';
    recovery::Forget(recovery.kept);
    recovery.written.size = 0;
    recovery.behindSince = -1;
    recovery.lost = false;
}

void NoticeRecoveryFile(const RunRecovery& recovery, int fileMissions) {
    rt::PathText path;
    if (!recovery::FindNewest(recovery.places, path)) return;
    const std::string name = path.data();
    const int missions = recovery::CountMissions(path.data());
    std::string line = "misedit: " + name;
    if (missions >= 0 && fileMissions > missions) {
        line += " holds " + std::to_string(missions) + (missions == 1 ? " mission" : " missions") +
                " that were not saved, fewer than the " + std::to_string(fileMissions) +
                " in MISSION.MLX; renaming it to MISSION.MLX would drop the other " +
                std::to_string(fileMissions - missions) + ".";
    } else {
        line += " holds missions that were not saved; to use them, rename it to MISSION.MLX.";
    }
    line += "\r\n";
    display::ConsoleWrite(line);
}

void OfferRecoveryFile(RunRecovery& recovery, EditorState& state, int fileMissions) {
    recovery.offered[0] = '\0';
    rt::PathText path;
    if (!recovery::FindNewest(recovery.places, path)) return;
    const int missions = recovery::CountMissions(path.data());
    if (missions <= 0) return;
    recovery.offered = path;
    const bool beside = path[0] != '/';
    OfferRecovery(state, beside ? std::string_view(path.data()) : "misedit's state folder", missions, fileMissions);
}

void AnswerRecoveryOffer(RunRecovery& recovery, EditorState& state) {
    const Answer answer = state.recoveryAnswer;
    if (answer == Answer::kNone) return;
    state.recoveryAnswer = Answer::kNone;
    const char* path = recovery.offered.data();
    if (answer == Answer::kOpen && recovery::ReadMissions(path, state.set)) {
        recovery::Adopt(recovery.kept, path);
        missions::EncodeMissionFile(state.set, recovery.written);
        recovery.behindSince = -1;
    } else if (answer == Answer::kDelete) {
        (void)rt::TryRemove(path);
    }
    recovery.offered[0] = '\0';
}

void AutosaveStep(RunRecovery& recovery, const EditorState& state, int64_t nowMs) {
    const missions::MissionFileImage& image = ImageNow(state);
    if (image == state.saved) {
        // Saved, or undone back to the saved missions.
        if (recovery.kept.held) recovery::Drop(recovery.kept);
        recovery.behindSince = -1;
        return;
    }
    if (recovery.kept.held && image == recovery.written) {
        recovery.behindSince = -1;
        return;
    }
    if (recovery.behindSince < 0) recovery.behindSince = nowMs;
    if (nowMs - recovery.behindSince < kAutosaveMs) return;
    const recovery::Outcome outcome = recovery::Keep(recovery.places, recovery.kept, BytesOf(image));
    if (outcome.kept) {
        recovery.written = image;
        recovery.behindSince = -1;
    } else {
        // Tried again a while later.
        recovery.behindSince = nowMs;
    }
}

void KeepChanges(RunRecovery& recovery, const missions::MissionFileImage& image,
                 const missions::MissionFileImage& saved) {
    recovery::Outcome outcome{};
    if (recovery::StillHeld(recovery.kept) && image == recovery.written) {
        outcome.kept = true;
        outcome.elsewhere = recovery.kept.path[0] == '/';
    } else {
        outcome = recovery::Keep(recovery.places, recovery.kept, BytesOf(image));
        if (outcome.kept) recovery.written = image;
    }
    recovery.lost = !outcome.kept;
    static std::array<char, 3 * rt::kMaxPath> line;
    size_t size = recovery::DescribeOutcome(outcome, recovery.kept, recovery::CountMissionsIn(BytesOf(image)),
                                            recovery::CountMissionsIn(BytesOf(saved)),
                                            std::span<char>(line.data(), line.size() - 2));
    line[size++] = '\r';
    line[size++] = '\n';
    display::ConsoleWrite(std::string_view(line.data(), size));
}

}  // namespace editor
