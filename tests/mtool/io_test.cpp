// The file conventions of every mtool command: read-only inputs, outputs
// that replace their target only when complete.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mtool/io.h"
#include "mtool/report.h"
#include "tests/support/run_process.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

size_t EntriesIn(const TempDir& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(MtoolInput, OpensReadOnlyFilesAndNamesTheFileInEveryFailure) {
    TempDir dir;
    WriteFile(dir.File("ro.bin"), "abc", 0444);
    mtool::InputFile in(dir.File("ro.bin"));
    uint8_t buf[8];
    EXPECT_EQ(in.ReadFull(buf), 3u);
    EXPECT_EQ(in.RegularSize(), 3);

    struct Case {
        std::string path, reason;
    } cases[] = {{dir.File("missing"), "No such file or directory"}, {dir.path(), "Is a directory"}};
    for (const Case& c : cases) {
        try {
            mtool::InputFile bad(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const mtool::Trouble& t) {
            EXPECT_EQ(t.file, c.path);
            EXPECT_EQ(std::string(t.what()), c.reason);
        }
    }
}

TEST(MtoolOutput, CommitReplacesTheTargetKeepingItsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    WriteFile(dir.File("out.bin"), "old contents", 0640);
    {
        mtool::OutputFile out(dir.File("out.bin"));
        out.Write(Bytes("new "));
        out.Write(Bytes(std::string(300000, 'x')));  // past the buffer
        out.Write(Bytes("tail"));
        out.WriteAt(0, Bytes("NEW"));             // in the file already
        out.WriteAt(out.size() - 4, Bytes("T"));  // still in the buffer
        EXPECT_EQ(ReadFile(dir.File("out.bin")), "old contents");
        out.Commit();
    }
    EXPECT_EQ(ReadFile(dir.File("out.bin")), "NEW " + std::string(300000, 'x') + "Tail");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("out.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(MtoolOutput, AnOutputNotCommittedLeavesTheTargetAsItWas) {
    TempDir dir;
    WriteFile(dir.File("kept.bin"), "precious");
    try {
        mtool::OutputFile out(dir.File("kept.bin"));
        out.Write(Bytes("partial"));
        throw mtool::Trouble("in.bin", "Input/output error");
    } catch (const mtool::Trouble&) {}
    EXPECT_EQ(ReadFile(dir.File("kept.bin")), "precious");
    EXPECT_EQ(EntriesIn(dir), 1u);
    {
        mtool::OutputFile fresh(dir.File("new.bin"));
        fresh.Write(Bytes("never committed"));
    }
    EXPECT_FALSE(ReadFile(dir.File("new.bin")).has_value());
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(MtoolOutput, ALinkedTargetReplacesTheFileItNamesAndTheLinkStays) {
    TempDir dir;
    WriteFile(dir.File("real.bin"), "old");
    ASSERT_EQ(::symlink("real.bin", dir.File("link.bin").c_str()), 0);
    mtool::OutputFile out(dir.File("link.bin"));
    out.Write(Bytes("new"));
    out.Commit();
    EXPECT_EQ(ReadFile(dir.File("real.bin")), "new");
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(MtoolOutput, AFolderThatCannotTakeTheTemporaryFileIsTroubleForTheTarget) {
    TempDir dir;
    try {
        mtool::OutputFile out(dir.File("no/such/folder/out.bin"));
        ADD_FAILURE() << "created";
    } catch (const mtool::Trouble& t) {
        EXPECT_EQ(t.file, dir.File("no/such/folder/out.bin"));
        EXPECT_EQ(std::string(t.what()), "No such file or directory");
    }
}

}  // namespace
