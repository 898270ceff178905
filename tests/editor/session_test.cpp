// Whole editor sessions: misedit linked with the scripted platform, run as
// a process in a fresh folder. Each test checks the exit code, standard
// output, what the editor did to the display, mouse and console (the
// record's events.log), the frames and the mission file's bytes. The last
// frame of every session is also written as a PNG picture under
// editor_frames/ in the build folder, to look at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/vga.h"
#include "formats/png_image.h"
#include "runtime/error_numbers.h"
#include "tests/support/mission_builder.h"
#include "tests/support/run_process.h"

namespace {

using testsupport::kDefaultMissionHeader;
using testsupport::MissionEntry;
using testsupport::ReadFile;
using testsupport::WriteFile;

// 16 tiles; tile t is solid colour t, except tile 0 (block 1), which is
// solid colour 9 so that painted cells show.
std::string BlockTiles(size_t size = 512) {
    std::string file;
    for (int t = 0; t < 16; ++t) {
        const int colour = t == 0 ? 9 : t;
        for (int row = 0; row < 8; ++row) {
            for (int plane = 0; plane < 4; ++plane) file.push_back((colour >> plane) & 1 ? '\xFF' : '\x00');
        }
    }
    file.resize(size, '\x5A');
    return file;
}

struct Session {
    testsupport::ProcessResult result;
    std::vector<std::string> events;
    std::string lastFrame;
    std::string folder;
    std::string Shot(const std::string& name) const {
        return ReadFile(folder + "/record/" + name + ".bin").value_or("");
    }
};

class EditorSession : public ::testing::Test {
  protected:
    // Runs the editor on the script in the test's folder.
    Session Run(const std::string& script, bool unprivileged = false) {
        const std::string record = dir_.File("record");
        std::filesystem::create_directory(record);
        std::filesystem::permissions(record, std::filesystem::perms::all);
        WriteFile(dir_.File("script.txt"), script);

        testsupport::ProcessOptions options;
        options.program = MISEDIT_FAKE_PATH;
        options.cwd = dir_.path();
        options.env = {
            {"MISEDIT_SCRIPT", dir_.File("script.txt")}, {"MISEDIT_RECORD", record}, {"XDG_STATE_HOME", state_.path()}};
        options.dropPrivileges = unprivileged;

        Session session;
        session.folder = dir_.path();
        session.result = testsupport::RunProcess(options);
        std::istringstream log(ReadFile(record + "/events.log").value_or(""));
        for (std::string line; std::getline(log, line);) session.events.push_back(line);
        session.lastFrame = ReadFile(record + "/last.bin").value_or("");
        SaveFramePicture(session, record);
        return session;
    }

    void SaveFramePicture(const Session& session, const std::string& record) {
        const std::string dac = ReadFile(record + "/palette.bin").value_or("");
        if (session.lastFrame.size() != 64000 || dac.size() != 768) return;
        std::filesystem::create_directories(FRAMES_DIR);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::vector<uint8_t> rgb(dac.begin(), dac.end());
        for (uint8_t& level : rgb) level = display::DacLevelTo8Bit(level);
        const std::vector<uint8_t> picture = png::EncodeIndexed(
            std::span(reinterpret_cast<const uint8_t*>(session.lastFrame.data()), 64000), 320, 200, rgb, 2);
        WriteFile(std::string(FRAMES_DIR) + "/" + name + ".png", std::string(picture.begin(), picture.end()));
    }

    void Put(const std::string& name, const std::string& bytes, unsigned mode = 0666) {
        WriteFile(dir_.File(name), bytes, mode);
        ::chmod(dir_.File(name).c_str(), mode);
    }
    std::string Get(const std::string& name) const { return ReadFile(dir_.File(name)).value_or("<missing>"); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }
    std::vector<std::string> Names() const { return dir_.Names(); }
    testsupport::TempDir dir_;
    testsupport::TempDir state_;  // XDG_STATE_HOME, where the recovery file goes when the folder takes none
};

uint8_t PixelOf(const std::string& frame, int x, int y) { return static_cast<uint8_t>(frame.at(320 * y + x)); }

const std::vector<std::string> kStartUp = {"graphics", "palette 256 0 0", "reset 1", "xrange 0 319", "yrange 0 199"};

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST_F(EditorSession, StartsInOrderShowsTheDefaultMissionAndEndsOnEscape) {
    Put("BLOCKS.BIN", BlockTiles());
    Session s = Run("pass\nkey 27\npass\n");

    ASSERT_TRUE(s.result.exited) << testsupport::Ending(s.result) << ": " << s.result.err;
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err;
    EXPECT_EQ(s.result.out, "");
    // No frame follows the pass that read Escape.
    EXPECT_EQ(s.events, Then(kStartUp, {"retrace 1", "present 1", "retrace 2", "present 2", "text"}));
    EXPECT_FALSE(Exists("MISSION.MLX"));

    std::string dac = ReadFile(s.folder + "/record/palette.bin").value_or("");
    ASSERT_EQ(dac.size(), 768u);
    EXPECT_EQ(dac.substr(9, 3), "\x3F\x3F\x3F");  // index 3 white
    EXPECT_EQ(dac.substr(48), std::string(720, '\0'));

    // The default 10 x 22 mission: its frame, the texts, the block row with
    // the marker over block 1, the pointer at (0, 0).
    const std::string& f = s.lastFrame;
    ASSERT_EQ(f.size(), 64000u);
    EXPECT_EQ(PixelOf(f, 89, 6), 3);
    EXPECT_EQ(PixelOf(f, 89, 186), 3);
    EXPECT_EQ(PixelOf(f, 90, 185), 3);
    EXPECT_EQ(PixelOf(f, 90, 186), 0);
    EXPECT_EQ(PixelOf(f, 0, 0), 8);
    EXPECT_EQ(PixelOf(f, 128, 182), 3);
    EXPECT_EQ(PixelOf(f, 136, 182), 0);
    EXPECT_EQ(PixelOf(f, 128, 184), 9);   // block 1
    EXPECT_EQ(PixelOf(f, 255, 191), 15);  // block 16
    long ink = 0;
    for (int y = 8; y < 168; ++y) {
        for (int x = 128; x < 320; ++x) ink += PixelOf(f, x, y) == 3;
    }
    EXPECT_GT(ink, 500);
}

TEST_F(EditorSession, WithoutAMouseItEndsBeforeReadingAnyFile) {
    // Neither a missing block file nor a cut-short mission file is reported.
    Put("MISSION.MLX", std::string("\x10\x16", 2));
    Session s = Run("nomouse\npass\n");

    ASSERT_TRUE(s.result.exited);
    EXPECT_EQ(s.result.exitCode, 1);
    EXPECT_EQ(s.result.out, "");
    EXPECT_EQ(s.events, (std::vector<std::string>{"graphics", "palette 256 0 0", "reset 0", "text",
                                                  "console Error: No mouse driver found.\\r\\n"}));
    EXPECT_EQ(Get("MISSION.MLX"), std::string("\x10\x16", 2));
}

TEST_F(EditorSession, BlockFileProblemsStopInGraphicsMode) {
    struct Case {
        const char* what;
        bool present;
        size_t size;
        int code;
    };
    const Case cases[] = {
        {"missing", false, 0, rt::kFileNotFound},
        {"500 bytes", true, 500, rt::kShortRead},
        {"empty", true, 0, rt::kShortRead},
    };
    // The block set is loaded before the missions: a mission file that would
    // be refused is never reached.
    const std::string refused("\x10\x16\0\0\0\0\0\0\0\0\x01\x02", 12);
    Put("MISSION.MLX", refused);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_.File("BLOCKS.BIN"));
        if (c.present) Put("BLOCKS.BIN", BlockTiles(c.size));
        Session s = Run("pass\n");
        ASSERT_TRUE(s.result.exited);
        EXPECT_EQ(s.result.exitCode, c.code);
        EXPECT_TRUE(testsupport::IsRunErrorReport(s.result.out, c.code)) << s.result.out;
        EXPECT_EQ(s.events, kStartUp);
        EXPECT_EQ(Get("MISSION.MLX"), refused);
    }
}

TEST_F(EditorSession, PaintSaveEscapeWritesTheMission) {
    Put("BLOCKS.BIN", BlockTiles());
    Session s =
        Run("mouse 200 188 1\n"  // pass 1: select block 10
            "pass\n"
            "mouse 8 8 1\n"  // pass 2: paint cell (0, 0)
            "pass\n"
            "mouse 95 100 1\n"  // pass 3: past the right edge, nothing; one column more
            "text w\n"
            "pass\n"
            "mouse 95 100 1\n"  // pass 4: now inside column 10, row 11
            "key 122\n"         // "z"
            "pass\n"
            "mouse 40 40\n"
            "shot saved\n"
            "key 27\n"
            "pass\n");
    ASSERT_TRUE(s.result.exited);
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err;
    EXPECT_EQ(s.result.out, "");

    std::string expected("\x0B\x16\0\0\0\0\0\0\0\0\x01\x02", 12);
    std::string cells(11 * 22, '\0');
    cells[0] = 10;
    cells[11 * 11 + 10] = 10;
    EXPECT_EQ(Get("MISSION.MLX"), expected + cells);
    EXPECT_EQ(Names(), (std::vector<std::string>{"BLOCKS.BIN", "MISSION.MLX", "record", "script.txt"}));

    // The frame after the save: width 11, both cells in block 10's colour,
    // the marker over block 10, and no sign of the save.
    const std::string f = s.Shot("saved");
    ASSERT_EQ(f.size(), 64000u);
    EXPECT_EQ(PixelOf(f, 12, 12), 9);  // block 10 is tile 9: colour 9
    EXPECT_EQ(PixelOf(f, 92, 100), 9);
    EXPECT_EQ(PixelOf(f, 98, 6), 3);  // the wider frame
    EXPECT_EQ(PixelOf(f, 200, 182), 3);
    long ink = 0;
    for (int y = 168; y < 176; ++y) {
        for (int x = 128; x < 320; ++x) ink += PixelOf(f, x, y) != 0;
    }
    EXPECT_EQ(ink, 0);
}

// A MISSION.MLX that is a link to a file not there yet: the save makes the
// file where the link points, and the link stays a link.
TEST_F(EditorSession, SavingThroughALinkToNothingMakesTheFileAndKeepsTheLink) {
    Put("BLOCKS.BIN", BlockTiles());
    std::filesystem::create_directory(dir_.File("store"));
    std::filesystem::create_symlink("store/NEW.MLX", dir_.File("MISSION.MLX"));
    Session s = Run("text w\npass\ntext z\npass\nkey 27\npass\n");
    ASSERT_TRUE(s.result.exited);
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err;

    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("MISSION.MLX")));
    EXPECT_EQ(std::filesystem::read_symlink(dir_.File("MISSION.MLX")), "store/NEW.MLX");
    testsupport::MissionHeader wider = kDefaultMissionHeader;
    wider[0] = 11;
    EXPECT_EQ(Get("store/NEW.MLX"), MissionEntry(wider));
    EXPECT_EQ(Names(), (std::vector<std::string>{"BLOCKS.BIN", "MISSION.MLX", "record", "script.txt", "store"}));
    std::vector<std::string> stored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("store"))) {
        stored.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(stored, std::vector<std::string>{"NEW.MLX"});
}

TEST_F(EditorSession, EscapeLeavesTheMissionFileAlone) {
    Put("BLOCKS.BIN", BlockTiles());
    const std::string old = MissionEntry(kDefaultMissionHeader, 2) + MissionEntry(kDefaultMissionHeader, 6);
    Put("MISSION.MLX", old, 0640);
    struct stat before {};
    ::stat(dir_.File("MISSION.MLX").c_str(), &before);

    Session s = Run("mouse 8 8 2\ntext wbx>+\npass 8\nkey 27\npass\n");
    ASSERT_TRUE(s.result.exited);
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err;
    EXPECT_EQ(Get("MISSION.MLX"), old);
    struct stat after {};
    ::stat(dir_.File("MISSION.MLX").c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
}

TEST_F(EditorSession, RefusedMissionFileEndsWith6AndKeepsTheFile) {
    Put("BLOCKS.BIN", BlockTiles());
    struct Case {
        std::string file;
        const char* console;
    };
    // A refused entry's cells are never read: the file may end after its header.
    const std::string wide = MissionEntry({16, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}).substr(0, 12);  // the header alone
    const std::string tall = MissionEntry({10, 32, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2});
    std::string many;
    for (int i = 0; i < 101; ++i) many += MissionEntry();
    const Case cases[] = {
        {MissionEntry() + wide, "console Error: Mission 1 in MISSION.MLX is larger than 15x31.\\r\\n"},
        {tall, "console Error: Mission 0 in MISSION.MLX is larger than 15x31.\\r\\n"},
        {many, "console Error: MISSION.MLX holds more than 100 missions.\\r\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        Put("MISSION.MLX", c.file);
        Session s = Run("pass\n");
        ASSERT_TRUE(s.result.exited);
        EXPECT_EQ(s.result.exitCode, 6);
        EXPECT_EQ(s.result.out, "");
        EXPECT_EQ(s.events, Then(kStartUp, {"text", c.console}));
        EXPECT_EQ(Get("MISSION.MLX"), c.file);
    }
}

TEST_F(EditorSession, TruncatedMissionFileStopsWith100InGraphicsMode) {
    Put("BLOCKS.BIN", BlockTiles());
    const std::string file = MissionEntry() + MissionEntry().substr(0, 5);
    Put("MISSION.MLX", file);
    Session s = Run("pass\n");
    ASSERT_TRUE(s.result.exited);
    EXPECT_EQ(s.result.exitCode, rt::kShortRead);
    EXPECT_TRUE(testsupport::IsRunErrorReport(s.result.out, rt::kShortRead)) << s.result.out;
    EXPECT_EQ(s.events, kStartUp);
    EXPECT_EQ(Get("MISSION.MLX"), file);
}

TEST_F(EditorSession, CtrlBreakEndsWith255InGraphicsModeWithoutSaving) {
    Put("BLOCKS.BIN", BlockTiles());
    Session s = Run("text w\npass\ntext zw\nbreak\npass\npass\n");
    ASSERT_TRUE(s.result.exited);
    EXPECT_EQ(s.result.exitCode, rt::kBreakExitCode);
    EXPECT_EQ(s.result.out, "");
    // The unsaved change (the width 11) is kept beside the mission file.
    EXPECT_EQ(s.events, Then(kStartUp, {"retrace 1", "present 1", "retrace 2", "present 2", "console ^C\\r\\n",
                                        "console Unsaved changes kept in MISSION.MLX.unsaved.\\r\\n"}));
    EXPECT_FALSE(Exists("MISSION.MLX"));
    EXPECT_EQ(Get("MISSION.MLX.unsaved").substr(0, 2), "\x0B\x16");
}

// As a user that may write neither the folder nor, in the second case, the
// mission file: the save fails with 5 and says so until one succeeds, the
// editor goes on, and Escape keeps the change in the state folder. A
// read-only file is read, all its missions, and the picture says that it
// is read-only.
TEST_F(EditorSession, FailedSaveShowsTheErrorAndTheEditorGoesOn) {
    struct Case {
        const char* what;
        unsigned mode;
        int textCells;  // the line's characters at (128, 168)
    };
    const Case cases[] = {
        {"writable file: Save failed: error 005", 0666, 22},
        {"read-only file: MISSION.MLX is read-only", 0444, 24},
    };
    ::chmod(state_.path().c_str(), 0777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("BLOCKS.BIN", BlockTiles());
        const std::string old = MissionEntry(kDefaultMissionHeader, 3) + MissionEntry(kDefaultMissionHeader, 4);
        Put("MISSION.MLX", old, c.mode);
        Session s =
            Run("text z\npass\n"
                "shot failed\npass\n"
                "text w\npass\n"
                "shot after\nkey 27\npass\n",
                true);
        ASSERT_TRUE(s.result.exited);
        EXPECT_EQ(s.result.exitCode, 0) << s.result.err;
        EXPECT_EQ(s.result.out, "");
        EXPECT_EQ(Get("MISSION.MLX"), old);
        EXPECT_EQ(Names(), (std::vector<std::string>{"BLOCKS.BIN", "MISSION.MLX", "record", "script.txt"}));
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(state_.path() + "/misedit")) {
            kept.push_back(ReadFile(entry.path().string()).value_or(""));
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].size(), old.size() + 22);  // both missions, the first a column of 22 cells wider
        std::filesystem::remove_all(state_.path() + "/misedit");

        // The line at (128, 168), still there after the next key.
        for (const char* shot : {"failed", "after"}) {
            SCOPED_TRACE(shot);
            const std::string f = s.Shot(shot);
            ASSERT_EQ(f.size(), 64000u);
            long ink = 0;
            long last = 0;  // in the last character cell of the line
            for (int y = 168; y < 176; ++y) {
                for (int x = 128; x < 128 + 8 * c.textCells; ++x) ink += PixelOf(f, x, y) == 3;
                for (int x = 128 + 8 * (c.textCells - 1); x < 128 + 8 * c.textCells; ++x) last += PixelOf(f, x, y) == 3;
                for (int x = 128 + 8 * c.textCells; x < 320; ++x) EXPECT_EQ(PixelOf(f, x, y), 0);
            }
            EXPECT_GT(ink, 60);
            EXPECT_GT(last, 0);
        }
        EXPECT_EQ(PixelOf(s.Shot("after"), 98, 6), 3);  // "w" still widened the mission
    }
}

}  // namespace
