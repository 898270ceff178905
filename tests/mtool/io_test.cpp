// The file conventions of every mtool command: read-only inputs, outputs
// that replace their target only when complete, links that stay links, and
// devices and FIFOs written where they are.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mtool/io.h"
#include "mtool/report.h"
#include "runtime/files.h"
#include "tests/mtool/mtool_run.h"
#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"

namespace {

using mtool_test::CharacterDevice;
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

// CopyFrom appends bytes of an input as the kernel copies them, or through
// a buffer where the kernel refuses (an injected refusal stands for another
// file system or one that does not take copy_file_range); any other failure
// is trouble for the output and leaves the target as it was.
TEST(MtoolOutput, CopyFromGivesTheSameBytesByTheKernelOrThroughTheBuffer) {
    TempDir dir;
    std::string source(300000, '\0');
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 131 >> 7);
    WriteFile(dir.File("in.bin"), source);
    const std::string expected = "head" + source.substr(70000, 200000) + "tail" + source.substr(0, 1);
    for (int refusal : {0, EXDEV, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(refusal);
        mtool::InputFile in(dir.File("in.bin"));
        {
            mtool::OutputFile out(dir.File("out.bin"));
            out.Write(Bytes("head"));
            rt::InjectFailure(refusal == 0 ? 0 : 1, refusal);
            out.CopyFrom(in, 70000, 200000);
            rt::InjectFailure(0, 0);
            out.Write(Bytes("tail"));
            out.CopyFrom(in, 0, 1);
            EXPECT_EQ(out.size(), expected.size());
            out.Commit();
        }
        EXPECT_TRUE(ReadFile(dir.File("out.bin")) == expected);
    }

    WriteFile(dir.File("kept.bin"), "old output");
    mtool::InputFile in(dir.File("in.bin"));
    const std::pair<std::string, std::function<void(mtool::OutputFile&)>> failures[] = {
        {"No space left on device",
         [&](mtool::OutputFile& out) {
             rt::InjectFailure(1, ENOSPC);
             out.CopyFrom(in, 0, 1000);
         }},
        {"ended while being read; was it changed?", [&](mtool::OutputFile& out) { out.CopyFrom(in, 299000, 2000); }},
    };
    for (const auto& [words, copy] : failures) {
        SCOPED_TRACE(words);
        try {
            mtool::OutputFile out(dir.File("kept.bin"));
            copy(out);
            ADD_FAILURE() << "copied";
        } catch (const mtool::Trouble& t) {
            EXPECT_EQ(std::string(t.what()), words);
        }
        rt::InjectFailure(0, 0);
        EXPECT_EQ(ReadFile(dir.File("kept.bin")), "old output");
    }
}

// A target written in place has no places to go back to: bytes still in
// the buffer can be changed, bytes it has received cannot.
TEST(MtoolOutput, ATargetWrittenInPlaceTakesBackOnlyWhatIsStillBuffered) {
    TempDir dir;
    const std::string device = CharacterDevice(dir);
    mtool::OutputFile out(device);
    out.Write(Bytes("header"));
    out.WriteAt(0, Bytes("HEAD"));
    EXPECT_FALSE(out.SentSome());
    out.Write(Bytes(std::string(300000, 'x')));  // past the buffer: sent
    EXPECT_TRUE(out.SentSome());
    try {
        out.WriteAt(0, Bytes("H"));
        ADD_FAILURE() << "rewrote byte 0";
    } catch (const mtool::Trouble& t) {
        EXPECT_EQ(t.file, device);
        EXPECT_EQ(std::string(t.what()),
                  "takes the output as it comes and cannot be written again at byte 0; give a file instead");
    }
    out.Commit();
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// --- Through the program: `mtool patch apply ROM FIX OUT` for each kind of
// OUT -----------------------------------------------------------------------

// A binary file, a patch for it and what applying the patch gives.
struct ApplyFolder {
    TempDir dir;
    const std::string result = "aXYdef";
    ApplyFolder() {
        WriteFile(dir.File("rom.bin"), "abcdef");
        WriteFile(dir.File("fix.qvp"), testsupport::PatchHeaderBytes() + testsupport::ChunkBytes(1, "XY"));
    }
    testsupport::ProcessResult Apply(const std::string& out) {
        return testsupport::RunTool(MTOOL_PATH, dir, {"patch", "apply", "rom.bin", "fix.qvp", out});
    }
};

// The file at the end of the links is written and every link stays; a link
// to nothing once became a plain file in the link's place.
TEST(MtoolOutputTargets, ALinkStaysALinkAlsoWhenItPointsToNothing) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, text
        const char* written;
    };
    const Case cases[] = {
        {"a link to a file", {{"out", "real.bin"}}, "real.bin"},
        {"a link to nothing", {{"out", "new.bin"}}, "new.bin"},
        {"a chain of links to nothing", {{"out", "step"}, {"step", "new.bin"}}, "new.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplyFolder f;
        if (std::string(c.written) == "real.bin") WriteFile(f.dir.File("real.bin"), "old", 0640);
        for (const auto& [name, text] : c.links) std::filesystem::create_symlink(text, f.dir.File(name));
        const testsupport::ProcessResult r = f.Apply("out");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const auto& [name, text] : c.links) {
            std::error_code notALink;
            EXPECT_EQ(std::filesystem::read_symlink(f.dir.File(name), notALink), text) << name << " is no link";
        }
        EXPECT_EQ(ReadFile(f.dir.File(c.written)), f.result);
        EXPECT_EQ(EntriesIn(f.dir), 3 + c.links.size());
    }
    ApplyFolder kept;
    WriteFile(kept.dir.File("real.bin"), "old", 0640);
    std::filesystem::create_symlink("real.bin", kept.dir.File("out"));
    ASSERT_EQ(kept.Apply("out").exitCode, 0);
    struct stat st {};
    ASSERT_EQ(::stat(kept.dir.File("real.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A FIFO gets the output and stays a FIFO; it was once renamed over, and
// its reader waited for ever (here: until `cat` is killed).
TEST(MtoolOutputTargets, AFifoGetsTheOutputAndStaysAFifo) {
    ApplyFolder f;
    ASSERT_EQ(::mkfifo(f.dir.File("out.fifo").c_str(), 0644), 0);
    testsupport::ProcessOptions reader;
    reader.program = "/bin/cat";
    reader.args = {f.dir.File("out.fifo")};
    testsupport::RunningProcess cat = testsupport::StartProcess(reader);
    const testsupport::ProcessResult r = f.Apply("out.fifo");
    const testsupport::ProcessResult read = testsupport::FinishProcess(cat, 10000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read.out, f.result) << testsupport::Ending(read);
    struct stat st {};
    ASSERT_EQ(::lstat(f.dir.File("out.fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(EntriesIn(f.dir), 3u);
}

// A character device stays the device (CharacterDevice).
TEST(MtoolOutputTargets, ACharacterDeviceStaysADevice) {
    ApplyFolder f;
    const std::string device = CharacterDevice(f.dir);
    const bool own = device != "/dev/null";
    struct stat before {};
    ASSERT_EQ(::lstat(device.c_str(), &before), 0);
    const testsupport::ProcessResult r = f.Apply(device);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(::lstat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(EntriesIn(f.dir), own ? 3u : 2u);
}

// A PNG or a patch replaces an existing file only when the file is one
// too, or is empty: `tiles preview sheet.png BLOCKS.BIN`, the arguments of
// `pack` typed to `preview`, once replaced the block file. --force (-f)
// replaces it all the same; a device is written as ever.
TEST(MtoolOutputTargets, APngOrAPatchReplacesOnlyAFileOfItsKind) {
    TempDir dir;
    const std::string tiles(64, '\x5A');
    WriteFile(dir.File("BLOCKS.BIN"), tiles);
    WriteFile(dir.File("grown.bin"), tiles + "more");
    const std::string pngStart = "\x89PNG\r\n\x1A\n and an old picture";
    const std::string patchStart = "QUORVELT and an old patch";
    struct Kind {
        std::vector<std::string> command;  // the target follows
        std::string words;
        std::string sample;  // begins as this kind does
        std::string other;   // begins as the other kind does
    };
    const Kind kinds[] = {
        {{"tiles", "preview", "BLOCKS.BIN"}, "a PNG", pngStart, patchStart},
        {{"patch", "create", "BLOCKS.BIN", "grown.bin"}, "a patch", patchStart, pngStart},
    };
    const std::string device = CharacterDevice(dir);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.words);
        auto run = [&](const std::string& target, std::vector<std::string> more = {}) {
            std::vector<std::string> args = k.command;
            args.push_back(target);
            args.insert(args.end(), more.begin(), more.end());
            return testsupport::RunTool(MTOOL_PATH, dir, args);
        };
        const std::string madeName = "made by " + k.command[1];
        ASSERT_EQ(run(madeName).exitCode, 0);
        const std::string made = ReadFile(dir.File(madeName)).value_or("");

        for (const std::string& kept : {std::string("precious text"), k.other, tiles}) {
            WriteFile(dir.File("target"), kept);
            const testsupport::ProcessResult refused = run("target");
            EXPECT_EQ(refused.exitCode, 2);
            EXPECT_EQ(refused.err,
                      "mtool: target: exists and is not " + k.words + "; not replaced (--force replaces it)\n");
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(ReadFile(dir.File("target")), kept);
        }
        const testsupport::ProcessResult forced = run("target", {"-f"});
        EXPECT_EQ(forced.exitCode, 0) << forced.err;
        EXPECT_EQ(ReadFile(dir.File("target")), made);

        for (const std::string& replaced : {k.sample, std::string()}) {
            WriteFile(dir.File("target"), replaced);
            const testsupport::ProcessResult r = run("target");
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(ReadFile(dir.File("target")), made);
        }
        const testsupport::ProcessResult toDevice = run(device);
        EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
    }
    EXPECT_EQ(ReadFile(dir.File("BLOCKS.BIN")), tiles);
}

}  // namespace
