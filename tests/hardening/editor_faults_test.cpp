// The editor with every file operation failed in turn: first those of the
// start-up (the block set and the mission file are only read, so nothing may
// be written, whatever fails), then those of a save, which must keep the
// old "MISSION.MLX" and the editor running. Each run is a whole editor
// session on the scripted platform in a forked child.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "display/fake/fake_platform.h"
#include "editor/startup.h"
#include "runtime/files.h"
#include "tests/hardening/fixtures.h"
#include "tests/hardening/stop_probe.h"
#include "tests/support/mission_builder.h"
#include "tests/support/run_process.h"

namespace {

using testsupport::IsRunErrorReport;
using testsupport::MissionEntry;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

using hardening::Failure;
using hardening::kFailures;

// Block `kind` in every seventh cell of a playfield `width` cells wide,
// counting row by row from cell 3.
auto EverySeventh(int width, uint8_t kind) {
    return [=](int x, int y) { return (width * y + x) % 7 == 3 ? kind : 0; };
}

// Three missions; the second holds block 6 but says it does not.
const std::string kMissions = MissionEntry({10, 22, 0, 0, 0, 0, 1, 2, 3, 4, 5, 2}, EverySeventh(10, 2)) +
                              MissionEntry({6, 20, 0, 0, 0, 0, 1, 2, 3, 4, 5, 2}, EverySeventh(6, 6)) +
                              MissionEntry({14, 30, 0, 0, 0, 1, 1, 2, 3, 4, 5, 2}, EverySeventh(14, 9));
// The same after "+" on mission 0 and a save: countdown 1, hasBlock6 set
// from the cells.
const std::string kSaved = MissionEntry({10, 22, 0, 0, 1, 0, 1, 2, 3, 4, 5, 2}, EverySeventh(10, 2)) +
                           MissionEntry({6, 20, 0, 0, 0, 1, 1, 2, 3, 4, 5, 2}, EverySeventh(6, 6)) +
                           MissionEntry({14, 30, 0, 0, 0, 0, 1, 2, 3, 4, 5, 2}, EverySeventh(14, 9));

std::string Blocks() {
    std::string b;
    for (int i = 0; i < 512; ++i) b.push_back(static_cast<char>(i * 29 + 1));
    return b;
}

// Everything about a folder's files that a write would change.
struct FileState {
    std::string bytes;
    unsigned mode;
    long long mtimeNs;
    ino_t inode;
    bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> Snapshot(const std::string& folder) {
    std::map<std::string, FileState> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        std::string path = folder + "/" + name;
        ::stat(path.c_str(), &st);
        files[name] = FileState{ReadFile(path).value_or(""), static_cast<unsigned>(st.st_mode & 07777),
                                st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_ino};
    }
    ::closedir(dir);
    return files;
}

struct EditorRun {
    ProcessResult process;
    std::optional<long> ops;
    int count = -1;      // missions in the set at the end
    int saveError = -1;  // the editor's last save error at the end
    long passes = -1;    // passes of the main loop that ran
};

// Runs the editor on `script` with file operation n failing (0: none).
EditorRun RunEditor(const TempDir& dir, const std::string& script, long n, int err) {
    EditorRun run;
    run.process = testsupport::RunInChild(
        [&script, n, err] {
            fake::LoadScript(script);
            static editor::EditorState state;
            hardening::ReportOperationsAtExit();
            rt::InjectFailure(n, err);
            int code = editor::RunEditor(state);
            std::fprintf(stderr, "\n@count=%d @saveError=%d @passes=%ld\n", state.set.count, state.saveError,
                         fake::TheRecord().retraces);
            return code;
        },
        dir.path());
    const std::string& e = run.process.err;
    run.ops = hardening::OperationsAtExit(e);
    const size_t at = e.rfind("@count=");
    if (at != std::string::npos) {
        std::sscanf(e.c_str() + at, "@count=%d @saveError=%d @passes=%ld", &run.count, &run.saveError, &run.passes);
    }
    return run;
}

class EditorFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dir_.File("BLOCKS.BIN"), Blocks());
        WriteFile(dir_.File("MISSION.MLX"), kMissions, 0640);
    }
    TempDir dir_;
};

const char* const kJustEscape = "key 27\npass\n";
// "+" in pass 1, "Z" in pass 2, nothing in pass 3, Escape in pass 4.
const char* const kEditAndSave = "key 43\npass\nkey 90\npass\npass\nkey 27\npass\n";

TEST_F(EditorFaults, StartUpWritesNothingWhateverFails) {
    const auto before = Snapshot(dir_.path());
    for (const Failure& failure : kFailures) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << n << ", errno " << failure.err);
            ASSERT_LE(n, 100) << "the start-up never completed";
            EditorRun run = RunEditor(dir_, kJustEscape, n, failure.err);
            ASSERT_TRUE(run.process.exited && run.ops.has_value()) << run.process.err;
            EXPECT_TRUE(Snapshot(dir_.path()) == before) << "a file was written or made";
            if (*run.ops < n) {  // not met: the whole start-up went through
                EXPECT_EQ(run.process.exitCode, 0);
                EXPECT_EQ(run.count, 3);
                break;
            }
            if (run.process.exitCode == 0) {
                // Only the test whether "MISSION.MLX" opens for reading and
                // writing may fail without a stop: the editor then reads it
                // for reading only, all three missions.
                EXPECT_EQ(run.count, 3);
                EXPECT_EQ(run.process.out, "");
            } else {
                EXPECT_EQ(run.process.exitCode, failure.number);
                EXPECT_TRUE(IsRunErrorReport(run.process.out, failure.number)) << run.process.out;
                EXPECT_EQ(*run.ops, n) << "operations ran after the failure";
            }
        }
    }
}

TEST_F(EditorFaults, FailedSaveKeepsTheOldFileAndTheEditorRunning) {
    // The start-up's own operations, so that the failures land in the save.
    EditorRun plain = RunEditor(dir_, kJustEscape, 0, 0);
    ASSERT_TRUE(plain.ops.has_value() && plain.process.exitCode == 0) << plain.process.err;
    const long startUp = *plain.ops;

    for (const Failure& failure : kFailures) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "save operation " << n << ", errno " << failure.err);
            ASSERT_LE(n, 100) << "the save never completed";
            WriteFile(dir_.File("MISSION.MLX"), kMissions, 0640);
            std::filesystem::remove(dir_.File("MISSION.MLX.unsaved"));
            const auto before = Snapshot(dir_.path());
            EditorRun run = RunEditor(dir_, kEditAndSave, startUp + n, failure.err);
            ASSERT_TRUE(run.ops.has_value()) << run.process.err;
            // The editor went on to Escape in every case, with no report.
            EXPECT_TRUE(run.process.exited);
            EXPECT_EQ(run.process.exitCode, 0);
            EXPECT_EQ(run.process.out, "");
            EXPECT_EQ(run.passes, 4);
            EXPECT_EQ(run.count, 3);

            auto after = Snapshot(dir_.path());
            // Escape after a failed save keeps the unsaved set beside it.
            EXPECT_EQ(after.erase("MISSION.MLX.unsaved"), *run.ops < startUp + n ? 0u : 1u);
            ASSERT_EQ(after.size(), 2u) << "a temporary file was left behind";
            if (*run.ops < startUp + n) {  // not met: the save went through
                EXPECT_EQ(run.saveError, 0);
                EXPECT_EQ(after.at("MISSION.MLX").bytes, kSaved);
                EXPECT_EQ(after.at("MISSION.MLX").mode, 0640u);
                EXPECT_GT(n, 3);
                break;
            }
            EXPECT_EQ(run.saveError, failure.number);
            EXPECT_TRUE(after == before) << "the old mission file was touched";
        }
    }
}

// With standard output closed the report of a stop has nowhere to go; it
// must not go into the mission file that was open when the stop came.
TEST_F(EditorFaults, ClosedStdoutKeepsTheReportOutOfTheMissionFile) {
    const std::string cut = kMissions.substr(0, kMissions.size() - 5);
    WriteFile(dir_.File("MISSION.MLX"), cut);
    const ProcessResult r = testsupport::RunInChild(
        [] {
            ::close(STDOUT_FILENO);
            fake::LoadScript(kJustEscape);
            static editor::EditorState state;
            return editor::RunEditor(state);
        },
        dir_.path());
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, rt::kShortRead);
    EXPECT_EQ(ReadFile(dir_.File("MISSION.MLX")), cut);
    EXPECT_EQ(ReadFile(dir_.File("BLOCKS.BIN")), Blocks());
}

}  // namespace
