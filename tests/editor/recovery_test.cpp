// The recovery files' names and places, finding the newest one of a
// folder, and a run's own file: kept up to date, never put over another's.
#include "editor/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "tests/editor/scratch_dir.h"
#include "tests/support/run_process.h"

namespace editor {
namespace {

std::string NameFor(const std::string& folder) {
    std::array<char, recovery::kMaxStateName + 1> out{};
    const size_t size = recovery::NameForFolder(folder, out);
    EXPECT_EQ(size, std::string(out.data()).size());
    return std::string(out.data(), size);
}

TEST(RecoveryNames, TheStateFolderNameIsThePathWrittenSoThatNoTwoFoldersShareIt) {
    struct Case {
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/", "%2FMISSION.MLX.unsaved"},
        {"/home/ann/game", "%2Fhome%2Fann%2Fgame%2FMISSION.MLX.unsaved"},
        {"/home/ann/game/", "%2Fhome%2Fann%2Fgame%2FMISSION.MLX.unsaved"},
        // "%" is escaped too, so that "/a%2Fb" and "/a/b" differ.
        {"/a%2Fb", "%2Fa%252Fb%2FMISSION.MLX.unsaved"},
        {"/a/b", "%2Fa%2Fb%2FMISSION.MLX.unsaved"},
        {"/with space/and.dots", "%2Fwith space%2Fand.dots%2FMISSION.MLX.unsaved"},
    };
    for (const Case& c : cases) EXPECT_EQ(NameFor(c.folder), c.name) << c.folder;

    // Too long for a name: a hash of the whole path, then its end, from an
    // escape's start on; folders that differ only at the start still differ.
    const std::string deep = "/" + std::string(300, 'x') + "/" + std::string(300, 'y') + "/game";
    const std::string a = NameFor("/a" + deep);
    const std::string b = NameFor("/b" + deep);
    EXPECT_LE(a.size(), recovery::kMaxStateName);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 1), "#");
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF", 1), 17u);
    EXPECT_EQ(a.substr(17, 1), "~");
    EXPECT_EQ(a.substr(a.size() - 29), "%2Fgame%2FMISSION.MLX.unsaved");
    EXPECT_EQ(a.substr(18, 1), "y");
    EXPECT_EQ(a.substr(17), b.substr(17));
}

TEST(RecoveryNames, PlacesAndNumberedCandidates) {
    recovery::Places p;
    recovery::MakePlaces(p, "/g", "/state", "/home/ann");
    EXPECT_STREQ(p.stateFolder.data(), "/state/misedit/");
    EXPECT_STREQ(p.elsewhere.data(), "/state/misedit/%2Fg%2FMISSION.MLX.unsaved");
    recovery::MakePlaces(p, "/g", "/state/", nullptr);
    EXPECT_STREQ(p.stateFolder.data(), "/state/misedit/");
    // A relative XDG_STATE_HOME counts as not set.
    recovery::MakePlaces(p, "/g", "state", "/home/ann/");
    EXPECT_STREQ(p.stateFolder.data(), "/home/ann/.local/state/misedit/");
    recovery::MakePlaces(p, "/g", "", nullptr);
    EXPECT_STREQ(p.stateFolder.data(), "");
    EXPECT_STREQ(p.elsewhere.data(), "");

    rt::PathText name;
    ASSERT_TRUE(recovery::Candidate("MISSION.MLX.unsaved", 1, name));
    EXPECT_STREQ(name.data(), "MISSION.MLX.unsaved");
    ASSERT_TRUE(recovery::Candidate("MISSION.MLX.unsaved", 2, name));
    EXPECT_STREQ(name.data(), "MISSION.MLX.unsaved.2");
    ASSERT_TRUE(recovery::Candidate("MISSION.MLX.unsaved", 999, name));
    EXPECT_STREQ(name.data(), "MISSION.MLX.unsaved.999");
    EXPECT_FALSE(recovery::Candidate(std::string(rt::kMaxPath - 2, 'x'), 2, name));
}

class RecoveryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        recovery::MakePlaces(places_, "/somewhere/game", state_.path().c_str(), nullptr);
        std::filesystem::create_directories(state_.File("misedit"));
    }
    // Sets a file's time of change, in seconds.
    static void Age(const std::string& name, long seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
    }
    std::string Elsewhere(const std::string& end = "") const { return places_.elsewhere.data() + end; }

    testsupport::TempDir dir_{testsupport::FolderUse::kWorkIn};
    testsupport::TempDir state_;
    recovery::Places places_;
};

TEST_F(RecoveryFiles, TheNewestOfTheFolderIsFoundBesideTheFileOrInTheStateFolder) {
    rt::PathText found;
    EXPECT_FALSE(recovery::FindNewest(places_, found));

    editor_test::WriteFile("MISSION.MLX.unsaved", {1});
    editor_test::WriteFile("MISSION.MLX.unsaved.7", {2});
    editor_test::WriteFile(Elsewhere(".2"), {3});
    editor_test::WriteFile("MISSION.MLX.unsaved.x", {4});       // no number
    editor_test::WriteFile(state_.File("misedit/other"), {5});  // another folder's
    Age("MISSION.MLX.unsaved", 1000);
    Age("MISSION.MLX.unsaved.7", 3000);
    Age(Elsewhere(".2"), 2000);
    Age("MISSION.MLX.unsaved.x", 9000);
    Age(state_.File("misedit/other"), 9000);
    ASSERT_TRUE(recovery::FindNewest(places_, found));
    EXPECT_STREQ(found.data(), "MISSION.MLX.unsaved.7");

    Age(Elsewhere(".2"), 4000);
    ASSERT_TRUE(recovery::FindNewest(places_, found));
    EXPECT_EQ(std::string(found.data()), Elsewhere(".2"));

    // Names that no run writes: a number never written so, one past the
    // last, or more after the name.
    for (const char* other : {"MISSION.MLX.unsaved.02", "MISSION.MLX.unsaved.1", "MISSION.MLX.unsaved.1000",
                              "MISSION.MLX.unsaved.7x", "MISSION.MLX.unsavedX"}) {
        editor_test::WriteFile(other, {6});
        Age(other, 9000);
    }
    ASSERT_TRUE(recovery::FindNewest(places_, found));
    EXPECT_EQ(std::string(found.data()), Elsewhere(".2"));

    // Only regular files count.
    std::filesystem::create_directory("MISSION.MLX.unsaved.8");
    std::filesystem::create_symlink("MISSION.MLX.unsaved", "MISSION.MLX.unsaved.9");
    Age("MISSION.MLX.unsaved.8", 8000);
    ASSERT_TRUE(recovery::FindNewest(places_, found));
    EXPECT_EQ(std::string(found.data()), Elsewhere(".2"));
}

TEST_F(RecoveryFiles, ARunKeepsItsOwnFileUpToDateAndNeverReplacesAnother) {
    const editor_test::Bytes first = {1, 2, 3};
    const editor_test::Bytes second = {4, 5};
    recovery::Kept kept{};
    recovery::Outcome o = recovery::Keep(places_, kept, first);
    ASSERT_TRUE(o.kept);
    EXPECT_FALSE(o.elsewhere);
    EXPECT_STREQ(kept.path.data(), "MISSION.MLX.unsaved");

    // Its own file again, brought up to date.
    o = recovery::Keep(places_, kept, second);
    ASSERT_TRUE(o.kept);
    EXPECT_STREQ(kept.path.data(), "MISSION.MLX.unsaved");
    EXPECT_EQ(editor_test::ReadFile("MISSION.MLX.unsaved"), second);

    // Removed, and the name taken by another run: a new name, the other's
    // file untouched.
    std::filesystem::remove("MISSION.MLX.unsaved");
    editor_test::WriteFile("MISSION.MLX.unsaved", {9});
    EXPECT_FALSE(recovery::StillHeld(kept));
    o = recovery::Keep(places_, kept, first);
    ASSERT_TRUE(o.kept);
    EXPECT_STREQ(kept.path.data(), "MISSION.MLX.unsaved.2");
    EXPECT_EQ(editor_test::ReadFile("MISSION.MLX.unsaved"), editor_test::Bytes{9});

    recovery::Drop(kept);
    EXPECT_FALSE(kept.held);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"MISSION.MLX.unsaved"});
    // Dropping a file that is no longer the one written removes nothing.
    o = recovery::Keep(places_, kept, first);
    std::filesystem::remove(kept.path.data());
    editor_test::WriteFile(kept.path.data(), {7});
    recovery::Drop(kept);
    EXPECT_EQ(editor_test::ReadFile("MISSION.MLX.unsaved.2"), editor_test::Bytes{7});
}

TEST_F(RecoveryFiles, AFolderThatTakesNoFileSendsItToTheStateFolderWhichIsMadeWhenMissing) {
    std::filesystem::remove_all(state_.File("misedit"));
    ::chmod(state_.path().c_str(), 0777);
    const std::string elsewhere = Elsewhere();
    ::chmod(dir_.path().c_str(), 0755);  // not the unprivileged child's to write
    EXPECT_EQ(testsupport::RunUnprivileged([this, elsewhere] {
                  recovery::Kept kept{};
                  const editor_test::Bytes bytes = {1};
                  const recovery::Outcome o = recovery::Keep(places_, kept, bytes);
                  const bool ok = o.kept && o.elsewhere && o.besideError == rt::kAccessDenied &&
                                  std::string(kept.path.data()) == elsewhere &&
                                  editor_test::ReadFile(elsewhere) == bytes;
                  return ok ? 0 : 1;
              }),
              0);
    struct stat st {};
    ASSERT_EQ(::stat(state_.File("misedit").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace editor
