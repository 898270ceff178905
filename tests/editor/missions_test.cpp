#include "editor/missions.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "runtime/error_numbers.h"
#include "runtime/files.h"
#include "tests/editor/scratch_dir.h"
#include "tests/support/mission_builder.h"
#include "tests/support/run_process.h"

namespace editor {
namespace {

using editor_test::AsBytes;
using editor_test::Bytes;
using editor_test::ReadFile;
using editor_test::WriteFile;
using testsupport::kDefaultMissionHeader;
using testsupport::MissionEntry;
using testsupport::MissionHeader;

class MissionFileTest : public ::testing::Test {
  protected:
    void SetUp() override { missions::ResetMissions(set()); }
    void TearDown() override { rt::InjectFailure(0, 0); }

    missions::MissionSet& set() { return *set_; }
    missions::MissionRecord& slot(int i) { return set_->missions[i]; }

    testsupport::TempDir dir_{testsupport::FolderUse::kWorkIn};
    std::unique_ptr<missions::MissionSet> set_ = std::make_unique<missions::MissionSet>();
};

TEST_F(MissionFileTest, ResetGivesOneDefaultMissionInEverySlot) {
    set().count = 7;
    set().current = 3;
    set().selectedBlock = 9;
    slot(50).cells[3] = 4;
    missions::ResetMissions(set());

    EXPECT_EQ(set().count, 1);
    EXPECT_EQ(set().current, 0);
    EXPECT_EQ(set().selectedBlock, 1);
    for (const missions::MissionRecord& mission : set().missions) {
        ASSERT_EQ(missions::HeaderBytes(mission), kDefaultMissionHeader);
        for (uint8_t cell : mission.cells) ASSERT_EQ(cell, 0);
    }
}

TEST_F(MissionFileTest, WithoutFileTheDefaultSetSavesAs232Bytes) {
    EXPECT_EQ(LoadMissions(set()).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(set().count, 1);
    ASSERT_EQ(SaveMissions(set()), 0);

    EXPECT_EQ(ReadFile(missions::kMissionFileName), AsBytes(MissionEntry()));
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"MISSION.MLX"});
}

TEST_F(MissionFileTest, ThreeEntriesLoadAndSaveBackWithHasBlock6Recomputed) {
    // A 6 x 20 mission with a stale hasBlock6 of 1 and no block 6, a 14 x 30
    // one with a block 6 and hasBlock6 0, and one holding values the keys
    // would not make: width 15, height 31, flags 2 and 255, speed 12, cell
    // kinds above 16.
    auto small = [](int x, int y) { return x == 0 && y == 0 ? 1 : x == 5 && y == 19 ? 16 : 0; };
    auto large = [](int x, int y) { return x == 13 && y == 29 ? 6 : 3; };
    auto odd = [](int x, int y) { return x == 0 && y == 0 ? 17 : (7 * (15 * y + x)) & 0xFF; };
    ASSERT_EQ(odd(14, 4), 6);

    const MissionHeader first = {6, 20, 1, 0, 9, 1, 1, 2, 3, 4, 9, 4};
    const MissionHeader second = {14, 30, 0, 1, 255, 0, 255, 0, 0, 0, 1, 0};
    const MissionHeader third = {15, 31, 2, 255, 0, 0, 0, 0, 0, 0, 12, 7};
    WriteFile(missions::kMissionFileName,
              AsBytes(MissionEntry(first, small) + MissionEntry(second, large) + MissionEntry(third, odd)));

    ASSERT_EQ(LoadMissions(set()).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(set().count, 3);
    EXPECT_EQ(set().current, 0);
    EXPECT_EQ(slot(0).width, 6);
    EXPECT_EQ(slot(0).countdown, 9);
    EXPECT_EQ(slot(0).hasBlock6, 1);  // kept as loaded until the next save
    EXPECT_EQ(slot(0).cells[0], 1);
    EXPECT_EQ(slot(0).cells[15 * 19 + 5], 16);
    EXPECT_EQ(slot(0).cells[6], 0);  // outside the playfield: still the reset's 0
    EXPECT_EQ(slot(1).cells[15 * 29 + 13], 6);
    EXPECT_EQ(slot(2).bombs, 2);
    EXPECT_EQ(slot(2).speed, 12);
    EXPECT_EQ(slot(2).cells[0], 17);
    EXPECT_EQ(slot(2).cells[464], odd(14, 30));
    // Slots after the last loaded mission stay default.
    EXPECT_EQ(slot(3).width, 10);

    ASSERT_EQ(SaveMissions(set()), 0);
    MissionHeader firstSaved = first;
    firstSaved[5] = 0;
    MissionHeader secondSaved = second;
    secondSaved[5] = 1;
    MissionHeader thirdSaved = third;
    thirdSaved[5] = 1;  // odd(14, 4) is 6
    EXPECT_EQ(
        ReadFile(missions::kMissionFileName),
        AsBytes(MissionEntry(firstSaved, small) + MissionEntry(secondSaved, large) + MissionEntry(thirdSaved, odd)));
    // The bytes carry the computed flag; the set is left as it was.
    EXPECT_EQ(slot(0).hasBlock6, 1);
    EXPECT_EQ(slot(1).hasBlock6, 0);
    EXPECT_EQ(set().count, 3);
}

TEST_F(MissionFileTest, HasBlock6LooksOnlyAtThePlayfield) {
    struct Case {
        int x, y;
        uint8_t width, height;
        bool expected;
    };
    const Case cases[] = {
        {0, 0, 10, 22, true},   {9, 21, 10, 22, true}, {10, 0, 10, 22, false}, {9, 22, 10, 22, false},
        {14, 30, 15, 31, true}, {0, 0, 0, 22, false},  {3, 3, 6, 20, true},
    };
    for (const Case& c : cases) {
        missions::MissionRecord mission = missions::DefaultMission();
        mission.width = c.width;
        mission.height = c.height;
        mission.cells[missions::kGridColumns * c.y + c.x] = 6;
        mission.cells[missions::kGridColumns * c.y + c.x + (c.x < 14 ? 1 : -1)] = 5;
        EXPECT_EQ(missions::HasBlock6(mission), c.expected) << "block 6 at " << c.x << "," << c.y;
    }
    missions::MissionRecord other = missions::DefaultMission();
    other.cells.fill(7);
    EXPECT_FALSE(missions::HasBlock6(other));
}

TEST_F(MissionFileTest, CellsOutsideThePlayfieldStayInMemoryButAreNotSaved) {
    missions::MissionRecord& mission = slot(0);
    for (int y = 0; y < 22; ++y) {
        mission.cells[15 * y + 8] = 2;
        mission.cells[15 * y + 9] = 6;
    }
    mission.cells[0] = 1;
    mission.width = 8;
    ASSERT_EQ(SaveMissions(set()), 0);

    MissionHeader header = kDefaultMissionHeader;
    header[0] = 8;  // and hasBlock6 stays 0: the only 6s lie in column 9
    EXPECT_EQ(ReadFile(missions::kMissionFileName), AsBytes(MissionEntry(header, {{0, 1}})));

    mission.width = 10;
    EXPECT_EQ(mission.cells[15 * 21 + 8], 2);
    EXPECT_EQ(mission.cells[15 * 21 + 9], 6);

    // After a restart the saved file gives those columns as empty cells.
    missions::ResetMissions(set());
    ASSERT_EQ(LoadMissions(set()).status, missions::LoadStatus::kLoaded);
    slot(0).width = 10;
    EXPECT_EQ(slot(0).cells[0], 1);
    EXPECT_EQ(slot(0).cells[8], 0);
    EXPECT_EQ(slot(0).cells[9], 0);
}

TEST_F(MissionFileTest, SavesOnlyTheMissionsOfTheSet) {
    set().count = 5;
    slot(4).countdown = 44;
    set().count = 4;
    ASSERT_EQ(SaveMissions(set()), 0);
    EXPECT_EQ(ReadFile(missions::kMissionFileName).size(), 4u * 232u);
    set().count = 5;
    EXPECT_EQ(slot(4).countdown, 44);
}

TEST_F(MissionFileTest, EmptyFileKeepsTheDefaultMission) {
    WriteFile(missions::kMissionFileName, {});
    EXPECT_EQ(LoadMissions(set()).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(set().count, 1);
    EXPECT_EQ(set().current, 0);
    EXPECT_EQ(slot(0).width, 10);
    EXPECT_EQ(ReadFile(missions::kMissionFileName), Bytes{});
}

TEST_F(MissionFileTest, ZeroWidthOrHeightLoadsWithNoCells) {
    const Bytes file =
        AsBytes(MissionEntry({0, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}) +
                MissionEntry({10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}) + MissionEntry(kDefaultMissionHeader, 5));
    WriteFile(missions::kMissionFileName, file);

    ASSERT_EQ(LoadMissions(set()).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(set().count, 3);
    EXPECT_EQ(slot(0).width, 0);
    EXPECT_EQ(slot(1).height, 0);
    EXPECT_EQ(slot(2).cells[0], 5);
    ASSERT_EQ(SaveMissions(set()), 0);
    EXPECT_EQ(ReadFile(missions::kMissionFileName), file);
}

TEST_F(MissionFileTest, AHundredMissionsLoad) {
    std::string file;
    for (int i = 0; i < missions::kMaxMissions; ++i) {
        MissionHeader header = kDefaultMissionHeader;
        header[4] = static_cast<uint8_t>(i);
        file += MissionEntry(header);
    }
    WriteFile(missions::kMissionFileName, AsBytes(file));
    ASSERT_EQ(LoadMissions(set()).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(set().count, 100);
    EXPECT_EQ(slot(99).countdown, 99);
}

TEST_F(MissionFileTest, EntriesTheGridCannotHoldAreRefusedAndTheFileKept) {
    struct Case {
        const char* what;
        Bytes file;
        missions::LoadStatus status;
        uint8_t mission;
        const char* message;
    };
    const std::string good = MissionEntry(kDefaultMissionHeader, 1);
    const std::string tall = MissionEntry({10, 32, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}).substr(0, 12);
    const std::string both = MissionEntry({255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}).substr(0, 12);
    std::string many;
    for (int i = 0; i < 101; ++i) many += good;

    // The cells of a refused entry are never read: a file that ends right
    // after its header is refused, not cut short.
    const Case cases[] = {
        {"width 16 first", AsBytes(MissionEntry({16, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2})),
         missions::LoadStatus::kTooLarge, 0, "Error: Mission 0 in MISSION.MLX is larger than 15x31."},
        {"height 32 third", AsBytes(good + good + tall), missions::LoadStatus::kTooLarge, 2,
         "Error: Mission 2 in MISSION.MLX is larger than 15x31."},
        {"255 x 255", AsBytes(good + both), missions::LoadStatus::kTooLarge, 1,
         "Error: Mission 1 in MISSION.MLX is larger than 15x31."},
        {"101 entries", AsBytes(many), missions::LoadStatus::kTooMany, 0,
         "Error: MISSION.MLX holds more than 100 missions."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(missions::kMissionFileName, c.file);
        missions::ResetMissions(set());
        missions::LoadResult result = LoadMissions(set());
        EXPECT_EQ(result.status, c.status);
        if (c.status == missions::LoadStatus::kTooLarge) {
            EXPECT_EQ(result.mission, c.mission);
        }
        EXPECT_EQ(RefusalMessage(result).view(), c.message);
        EXPECT_EQ(ReadFile(missions::kMissionFileName), c.file);
        // Nothing of the refused file stays in the set.
        EXPECT_EQ(set().count, 1);
        EXPECT_EQ(slot(0).cells[0], 0);
    }
}

TEST_F(MissionFileTest, TruncatedFileStopsWithError100) {
    const std::string good = MissionEntry();
    const Bytes cases[] = {
        AsBytes(good + good.substr(0, 5)),
        AsBytes(good + good.substr(0, 12 + 219)),
        Bytes(11, 0),
    };
    for (const Bytes& file : cases) {
        WriteFile(missions::kMissionFileName, file);
        EXPECT_EXIT(LoadMissions(set()), ::testing::ExitedWithCode(rt::kShortRead), "");
    }
}

TEST_F(MissionFileTest, FileExistsAsksForAFileThatOpensForReadingAndWriting) {
    EXPECT_FALSE(FileExists("MISSION.MLX"));
    WriteFile("MISSION.MLX", {1});
    EXPECT_TRUE(FileExists("MISSION.MLX"));
    std::filesystem::create_directory("folder");
    EXPECT_FALSE(FileExists("folder"));
    EXPECT_FALSE(FileExists("nowhere/MISSION.MLX"));

    std::filesystem::permissions("MISSION.MLX", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
    EXPECT_EQ(testsupport::RunUnprivileged([] { return FileExists("MISSION.MLX") ? 1 : 0; }), 0);
}

// A file that opens only for reading is read all the same, and said to be
// read-only; one that cannot be read at all, or a folder, leaves the
// default mission.
TEST_F(MissionFileTest, ReadOnlyMissionFileIsReadAndSaidToBe) {
    FileAccess access = FileAccess::kReadOnly;
    EXPECT_EQ(LoadMissions(set(), access).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(access, FileAccess::kNone);

    const Bytes two =
        AsBytes(MissionEntry({6, 20, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}) + MissionEntry(kDefaultMissionHeader));
    WriteFile(missions::kMissionFileName, two);
    EXPECT_EQ(LoadMissions(set(), access).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(access, FileAccess::kReadWrite);

    ::chmod(missions::kMissionFileName, 0444);
    EXPECT_EQ(testsupport::RunUnprivileged([this] {
                  missions::ResetMissions(set());
                  FileAccess access = FileAccess::kNone;
                  LoadMissions(set(), access);
                  return set().count == 2 && slot(0).width == 6 && access == FileAccess::kReadOnly ? 0 : 1;
              }),
              0);
    ::chmod(missions::kMissionFileName, 0);
    EXPECT_EQ(testsupport::RunUnprivileged([this] {
                  missions::ResetMissions(set());
                  FileAccess access = FileAccess::kReadOnly;
                  LoadMissions(set(), access);
                  return set().count == 1 && slot(0).width == 10 && access == FileAccess::kNone ? 0 : 1;
              }),
              0);

    std::filesystem::remove(missions::kMissionFileName);
    std::filesystem::create_directory(missions::kMissionFileName);
    missions::ResetMissions(set());
    EXPECT_EQ(LoadMissions(set(), access).status, missions::LoadStatus::kLoaded);
    EXPECT_EQ(access, FileAccess::kNone);
    EXPECT_EQ(set().count, 1);
}

// The safe save: whichever file operation fails, the old file stays as it
// was, no temporary file is left behind and the error number is returned.
TEST_F(MissionFileTest, FailedSaveAtAnyStepKeepsTheOldFile) {
    const Bytes old = AsBytes(MissionEntry(kDefaultMissionHeader, 4) + MissionEntry(kDefaultMissionHeader, 5));
    WriteFile(missions::kMissionFileName, old);
    std::filesystem::permissions(missions::kMissionFileName, static_cast<std::filesystem::perms>(0640));
    set().count = 3;

    // Count the operations of a save that goes through, then put the old
    // file back.
    rt::InjectFailure(0, 0);
    ASSERT_EQ(SaveMissions(set()), 0);
    const long operations = rt::OperationCount();
    WriteFile(missions::kMissionFileName, old);
    ASSERT_EQ(editor_test::ModeOf(missions::kMissionFileName), 0640u);
    ASSERT_GE(operations, 9);  // link, probe, open, close, create, 3 writes, mode, sync, close, rename

    struct Failure {
        int err;
        int number;
    };
    for (Failure failure :
         {Failure{EIO, rt::kDeviceFailure}, Failure{ENOSPC, rt::kShortWrite}, Failure{EACCES, rt::kAccessDenied}}) {
        for (long n = 1; n <= operations; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << n << " errno " << failure.err);
            rt::InjectFailure(n, failure.err);
            EXPECT_EQ(SaveMissions(set()), failure.number);
            rt::InjectFailure(0, 0);
            EXPECT_EQ(ReadFile(missions::kMissionFileName), old);
            EXPECT_EQ(editor_test::ModeOf(missions::kMissionFileName), 0640u);
            EXPECT_EQ(dir_.Names(), std::vector<std::string>{"MISSION.MLX"});
        }
    }
    // Every mission is still in memory, and the next save goes through.
    EXPECT_EQ(set().count, 3);
    ASSERT_EQ(SaveMissions(set()), 0);
    EXPECT_EQ(ReadFile(missions::kMissionFileName), AsBytes(MissionEntry() + MissionEntry() + MissionEntry()));
}

TEST_F(MissionFileTest, SaveKeepsThePermissionBitsOfTheOldFile) {
    for (unsigned mode : {0600u, 0640u, 0664u, 0444u}) {
        WriteFile(missions::kMissionFileName, {1, 2, 3});
        std::filesystem::permissions(missions::kMissionFileName, static_cast<std::filesystem::perms>(mode));
        if (::geteuid() != 0 && (mode & 0200) == 0) continue;  // only root may replace a read-only file
        ASSERT_EQ(SaveMissions(set()), 0);
        EXPECT_EQ(editor_test::ModeOf(missions::kMissionFileName), mode);
        EXPECT_EQ(ReadFile(missions::kMissionFileName).size(), 232u);
    }
}

TEST_F(MissionFileTest, NewFileGetsTheUsualModeLessTheUmask) {
    mode_t mask = ::umask(022);
    EXPECT_EQ(SaveMissions(set()), 0);
    ::umask(mask);
    EXPECT_EQ(editor_test::ModeOf(missions::kMissionFileName), 0644u);
}

TEST_F(MissionFileTest, UnwritableFileOrFolderIsNotReplaced) {
    const Bytes old = AsBytes(MissionEntry(kDefaultMissionHeader, 9));
    WriteFile(missions::kMissionFileName, old);
    namespace fs = std::filesystem;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

    // A read-only file in a writable folder: refused with 5, not replaced.
    fs::permissions(missions::kMissionFileName, readOnly);
    EXPECT_EQ(testsupport::RunUnprivileged([this] { return SaveMissions(set()); }), 5);
    EXPECT_EQ(ReadFile(missions::kMissionFileName), old);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"MISSION.MLX"});

    // A writable file in a read-only folder: the temporary file cannot be made.
    fs::permissions(missions::kMissionFileName, fs::perms::all);
    fs::permissions(dir_.path(), readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(testsupport::RunUnprivileged([this] { return SaveMissions(set()); }), 5);
    fs::permissions(dir_.path(), fs::perms::all);
    EXPECT_EQ(ReadFile(missions::kMissionFileName), old);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"MISSION.MLX"});
}

TEST_F(MissionFileTest, SaveLeavesAStaleTemporaryFileAlone) {
    WriteFile("MISSION.MLX.tmp", {7, 7, 7});
    ASSERT_EQ(SaveMissions(set()), 0);
    EXPECT_EQ(ReadFile("MISSION.MLX.tmp"), (Bytes{7, 7, 7}));
    EXPECT_EQ(ReadFile(missions::kMissionFileName).size(), 232u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"MISSION.MLX", "MISSION.MLX.tmp"}));
}

// A mission file kept elsewhere and linked into the folder is saved where it
// lives; the link stays a link, also when it points to a file not yet there.
TEST_F(MissionFileTest, SaveWritesThroughASymbolicLink) {
    namespace fs = std::filesystem;
    fs::create_directory("store");
    WriteFile("store/MISSION.MLX", {1, 2, 3});
    fs::create_symlink("store/MISSION.MLX", missions::kMissionFileName);
    ASSERT_EQ(SaveMissions(set()), 0);
    EXPECT_TRUE(fs::is_symlink(missions::kMissionFileName));
    EXPECT_EQ(ReadFile("store/MISSION.MLX"), AsBytes(MissionEntry()));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"MISSION.MLX", "store"}));
    EXPECT_EQ(fs::directory_iterator("store")->path().filename(), "MISSION.MLX");

    fs::remove(missions::kMissionFileName);
    fs::create_symlink("store/GONE.MLX", missions::kMissionFileName);
    ASSERT_EQ(SaveMissions(set()), 0);
    EXPECT_TRUE(fs::is_symlink(missions::kMissionFileName));
    EXPECT_EQ(ReadFile("store/GONE.MLX"), AsBytes(MissionEntry()));

    // A chain of links to nothing, the last one relative to its own folder.
    fs::remove(missions::kMissionFileName);
    fs::create_symlink("NEW.MLX", "store/LINK.MLX");
    fs::create_symlink("store/LINK.MLX", missions::kMissionFileName);
    ASSERT_EQ(SaveMissions(set()), 0);
    EXPECT_TRUE(fs::is_symlink(missions::kMissionFileName));
    EXPECT_TRUE(fs::is_symlink("store/LINK.MLX"));
    EXPECT_EQ(ReadFile("store/NEW.MLX"), AsBytes(MissionEntry()));
}

TEST_F(MissionFileTest, SaveOverADirectoryFailsWith5) {
    std::filesystem::create_directory(missions::kMissionFileName);
    EXPECT_EQ(SaveMissions(set()), 5);
    EXPECT_TRUE(std::filesystem::is_directory(missions::kMissionFileName));
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"MISSION.MLX"});
}

}  // namespace
}  // namespace editor
