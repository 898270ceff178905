// The words after a run-time error report, from real runs of the three
// programs: standard output holds what it always held (the lines before the
// stop, then exactly one report), and standard error one line that names
// the program, the file and what happened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/error_numbers.h"
#include "runtime/files.h"
#include "runtime/run_error.h"
#include "tests/support/mission_builder.h"
#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"
#include "tileconv/mervanto.h"

namespace {

using testsupport::ChunkBytes;
using testsupport::ChunkHeaderBytes;
using testsupport::PatchHeaderBytes;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::TempDir;
using testsupport::WriteFile;

enum class Program { kQuorvelt, kMervanto, kMisedit };

struct File {
    std::string name;
    std::string bytes;
    unsigned mode = 0644;
};

struct Case {
    const char* what;
    Program program;
    std::vector<std::string> args;
    std::vector<File> files;
    std::vector<std::string> folders;  // made before the files
    int code;
    std::string linesBefore;  // standard output before the report
    std::string words;        // standard error, whole
    bool unprivileged = false;
    bool closeStdout = false;
};

std::string Tiles(size_t bytes) { return std::string(bytes, '\x3C'); }

// A mission entry of 6 x 20 cells: 132 bytes.
const std::string kEntry = testsupport::MissionEntry({6, 20, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2});

const std::string kBlocks = Tiles(512);
const std::string kPatchStart = "\r\nQUORVELT v1.0 - binary file patcher\r\n\r\nPatching bin.dat\r\n";

std::vector<Case> Cases() {
    const std::string header = PatchHeaderBytes();
    return {
        // MERVANTO
        {"MERVANTO, missing input",
         Program::kMervanto,
         {"4", "tiles.bin", "out.s"},
         {},
         {},
         rt::kFileNotFound,
         "",
         "MERVANTO: tiles.bin: No such file or directory (run-time error 2)\n"},
        {"MERVANTO, missing folder",
         Program::kMervanto,
         {"4", "gfx/tiles.bin", "out.s"},
         {},
         {},
         rt::kPathNotFound,
         "",
         "MERVANTO: gfx/tiles.bin: No such file or directory (run-time error 3)\n"},
        {"MERVANTO, input is a folder",
         Program::kMervanto,
         {"4", "gfx", "out.s"},
         {},
         {"gfx"},
         rt::kAccessDenied,
         "",
         "MERVANTO: gfx: Is a directory (run-time error 5)\n"},
        {"MERVANTO, read-only input",
         Program::kMervanto,
         {"4", "tiles.bin", "out.s"},
         {{"tiles.bin", Tiles(128), 0444}},
         {},
         rt::kAccessDenied,
         "",
         "MERVANTO: tiles.bin: the file is read-only, and it is opened for writing too (run-time error 5)\n",
         true},
        {"MERVANTO, output in a read-only folder",
         Program::kMervanto,
         {"1", "tiles.bin", "ro/out.s"},
         {{"tiles.bin", Tiles(32), 0666}},
         {"ro"},
         rt::kAccessDenied,
         "",
         "MERVANTO: ro/out.s: Permission denied (run-time error 5)\n",
         true},
        {"MERVANTO, input ends inside tile 3",
         Program::kMervanto,
         {"4", "tiles.bin", "out.s"},
         {{"tiles.bin", Tiles(100)}},
         {},
         rt::kShortRead,
         "",
         "MERVANTO: tiles.bin: the file ends inside tile 3 (run-time error 100)\n"},
        {"MERVANTO, empty input",
         Program::kMervanto,
         {"1", "tiles.bin", "out.s"},
         {{"tiles.bin", ""}},
         {},
         rt::kShortRead,
         "",
         "MERVANTO: tiles.bin: the file ends inside tile 0 (run-time error 100)\n"},
        {"MERVANTO, full disk",
         Program::kMervanto,
         {"1", "tiles.bin", "/dev/full"},
         {{"tiles.bin", Tiles(32)}},
         {},
         rt::kShortWrite,
         "",
         "MERVANTO: /dev/full: No space left on device (run-time error 101)\n"},
        {"MERVANTO, control characters in the name",
         Program::kMervanto,
         {"1", "a\x1b[2Jb\n.bin", "out.s"},
         {},
         {},
         rt::kFileNotFound,
         "",
         "MERVANTO: a?[2Jb?.bin: No such file or directory (run-time error 2)\n"},
        // QUORVELT
        {"QUORVELT, patch header cut short",
         Program::kQuorvelt,
         {"bin.dat", "fix.qp"},
         {{"bin.dat", "0123456789"}, {"fix.qp", header.substr(0, 20)}},
         {},
         rt::kShortRead,
         "",
         "QUORVELT: fix.qp: the file ends inside the patch header (run-time error 100)\n"},
        {"QUORVELT, chunk header cut short",
         Program::kQuorvelt,
         {"bin.dat", "fix.qp"},
         {{"bin.dat", "0123456789"}, {"fix.qp", header + ChunkBytes(0, "ab") + ChunkHeaderBytes(4, 2).substr(0, 31)}},
         {},
         rt::kShortRead,
         kPatchStart + "Patching from 0x00000000 to 0x00000001 (2bytes)\r\n",
         "QUORVELT: fix.qp: the file ends inside the header of chunk 2, which starts at byte 66 "
         "(run-time error 100)\n"},
        {"QUORVELT, chunk data cut short",
         Program::kQuorvelt,
         {"bin.dat", "fix.qp"},
         {{"bin.dat", "0123456789"}, {"fix.qp", header + ChunkHeaderBytes(2, 10) + "abcde"}},
         {},
         rt::kShortRead,
         kPatchStart + "Patching from 0x00000002 to 0x0000000B (10bytes)\r\n",
         "QUORVELT: fix.qp: the file ends inside the data of chunk 1, which starts at byte 64 "
         "(run-time error 100)\n"},
        {"QUORVELT, full disk",
         Program::kQuorvelt,
         {"/dev/full", "fix.qp"},
         {{"fix.qp", header + ChunkBytes(0, "ab")}},
         {},
         rt::kShortWrite,
         "\r\nQUORVELT v1.0 - binary file patcher\r\n\r\nPatching /dev/full\r\n"
         "Patching from 0x00000000 to 0x00000001 (2bytes)\r\n",
         "QUORVELT: /dev/full: No space left on device (run-time error 101)\n"},
        {"QUORVELT, standard output closed",
         Program::kQuorvelt,
         {"bin.dat", "fix.qp"},
         {{"bin.dat", "0123456789"}, {"fix.qp", header}},
         {},
         EBADF,
         "",
         "QUORVELT: standard output: Bad file descriptor (run-time error 9)\n",
         false,
         true},
        // misedit
        {"misedit, missing BLOCKS.BIN",
         Program::kMisedit,
         {},
         {},
         {},
         rt::kFileNotFound,
         "",
         "misedit: BLOCKS.BIN: No such file or directory (run-time error 2)\n"},
        {"misedit, BLOCKS.BIN of 500 bytes",
         Program::kMisedit,
         {},
         {{"BLOCKS.BIN", Tiles(500)}},
         {},
         rt::kShortRead,
         "",
         "misedit: BLOCKS.BIN: the file ends inside tile 15 (run-time error 100)\n"},
        {"misedit, read-only BLOCKS.BIN",
         Program::kMisedit,
         {},
         {{"BLOCKS.BIN", kBlocks, 0444}},
         {},
         rt::kAccessDenied,
         "",
         "misedit: BLOCKS.BIN: the file is read-only, and it is opened for writing too (run-time error 5)\n",
         true},
        {"misedit, MISSION.MLX ends inside a header",
         Program::kMisedit,
         {},
         {{"BLOCKS.BIN", kBlocks}, {"MISSION.MLX", kEntry + kEntry + kEntry.substr(0, 5)}},
         {},
         rt::kShortRead,
         "",
         "misedit: MISSION.MLX: the file ends inside mission 2 (run-time error 100)\n"},
        {"misedit, MISSION.MLX ends inside cells",
         Program::kMisedit,
         {},
         {{"BLOCKS.BIN", kBlocks}, {"MISSION.MLX", kEntry.substr(0, 100)}},
         {},
         rt::kShortRead,
         "",
         "misedit: MISSION.MLX: the file ends inside mission 0 (run-time error 100)\n"},
        {"misedit, a folder argument",
         Program::kMisedit,
         {"levels"},
         {{"levels/BLOCKS.BIN", Tiles(40)}},
         {"levels"},
         rt::kShortRead,
         "",
         "misedit: levels/BLOCKS.BIN: the file ends inside tile 1 (run-time error 100)\n"},
    };
}

std::string ProgramPath(Program program) {
    switch (program) {
        case Program::kQuorvelt:
            return QUORVELT_PATH;
        case Program::kMervanto:
            return MERVANTO_PATH;
        case Program::kMisedit:
            return MISEDIT_FAKE_PATH;
    }
    return "";
}

ProcessResult RunCase(const Case& c, const TempDir& dir) {
    ProcessOptions o;
    o.program = ProgramPath(c.program);
    o.args = c.args;
    o.cwd = dir.path();
    o.dropPrivileges = c.unprivileged;
    o.closeStdout = c.closeStdout;
    if (c.program == Program::kMisedit) {
        // The scripted platform's record goes where any user may write.
        const std::string record = dir.File("record");
        std::filesystem::create_directory(record);
        std::filesystem::permissions(record, std::filesystem::perms::all);
        WriteFile(dir.File("script.txt"), "pass\nkey 27\npass\n");
        o.env = {{"MISEDIT_SCRIPT", dir.File("script.txt")}, {"MISEDIT_RECORD", record}};
    }
    return testsupport::RunProcess(o);
}

TEST(ErrorWords, FollowTheUnchangedReportOnStandardError) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& folder : c.folders) {
            std::filesystem::create_directory(dir.File(folder));
            ASSERT_EQ(::chmod(dir.File(folder).c_str(), 0755), 0);
        }
        for (const File& f : c.files) WriteFile(dir.File(f.name), f.bytes, f.mode);
        if (c.unprivileged && ::geteuid() == 0 && !testsupport::ReachableByOthers(dir.path())) {
            ADD_FAILURE() << dir.path() << " cannot be reached without privileges; set TMPDIR";
            continue;
        }
        const ProcessResult r = RunCase(c, dir);
        ASSERT_TRUE(r.exited) << testsupport::Ending(r) << ": " << r.err;
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.err, c.words);
        if (c.closeStdout) {
            EXPECT_EQ(r.out, "");
            continue;
        }
        ASSERT_GE(r.out.size(), c.linesBefore.size()) << r.out;
        EXPECT_EQ(r.out.substr(0, c.linesBefore.size()), c.linesBefore);
        EXPECT_TRUE(testsupport::IsRunErrorReport(r.out.substr(c.linesBefore.size()), c.code)) << r.out;
    }
}

// The failure-injection seam: an injected failure speaks with the system's
// words for its errno, as a real one does.
TEST(ErrorWords, InjectedFailuresSpeakForTheirErrno) {
    struct Injected {
        int err;
        long operation;  // MERVANTO 1 tiles.bin out.s: open, create, read, close, write, close
        int code;
        const char* words;
    };
    const Injected cases[] = {
        {ENOSPC, 5, rt::kShortWrite, "MERVANTO: out.s: No space left on device (run-time error 101)\n"},
        {EDQUOT, 5, rt::kShortWrite, "MERVANTO: out.s: Disk quota exceeded (run-time error 101)\n"},
        {EIO, 3, rt::kDeviceFailure, "MERVANTO: tiles.bin: Input/output error (run-time error 162)\n"},
        {EACCES, 2, rt::kAccessDenied, "MERVANTO: out.s: Permission denied (run-time error 5)\n"},
        {EMFILE, 1, rt::kTooManyOpenFiles, "MERVANTO: tiles.bin: Too many open files (run-time error 4)\n"},
        {EBADF, 6, EBADF, "MERVANTO: out.s: Bad file descriptor (run-time error 9)\n"},
    };
    for (const Injected& c : cases) {
        SCOPED_TRACE(c.words);
        TempDir dir;
        WriteFile(dir.File("tiles.bin"), Tiles(32));
        const ProcessResult r = testsupport::RunInChild(
            [&c] {
                rt::SetProgramName("MERVANTO");
                rt::InjectFailure(c.operation, c.err);
                std::string a0 = "MERVANTO", a1 = "1", a2 = "tiles.bin", a3 = "out.s";
                char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
                return tileconv::RunMervanto(4, argv);
            },
            dir.path());
        ASSERT_TRUE(r.exited) << testsupport::Ending(r);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(testsupport::IsRunErrorReport(r.out, c.code)) << r.out;
        EXPECT_EQ(r.err, c.words);
    }
}

}  // namespace

namespace {

std::string Line(int code, const rt::Failure& failure, size_t room = 512) {
    std::vector<char> out(room);
    return std::string(out.data(), rt::FormatErrorLine(code, failure, out));
}

TEST(ErrorWords, LineForEveryKindOfFailure) {
    rt::SetProgramName("MERVANTO");
    EXPECT_EQ(Line(rt::kOutOfMemory, {}), "MERVANTO: not enough memory (run-time error 203)\n");
    EXPECT_EQ(Line(rt::kShortRead, {"t.bin"}), "MERVANTO: t.bin: the file ends too early (run-time error 100)\n");
    EXPECT_EQ(Line(rt::kShortWrite, {"t.s"}),
              "MERVANTO: t.s: the disk is full or the file is too large (run-time error 101)\n");
    EXPECT_EQ(Line(rt::kShortWrite, {"t.s", EFBIG}), "MERVANTO: t.s: File too large (run-time error 101)\n");
    EXPECT_EQ(Line(155, {"t.s"}), "MERVANTO: t.s: a device error (run-time error 155)\n");
    // A number passed on from the system, with no errno kept: its own text.
    EXPECT_EQ(Line(ELOOP, {"t.s"}), "MERVANTO: t.s: Too many levels of symbolic links (run-time error 40)\n");
    EXPECT_EQ(Line(250, {"t.s"}), "MERVANTO: t.s: the file operation failed (run-time error 250)\n");
    // The inside of a short read only speaks for a short read.
    EXPECT_EQ(Line(rt::kDeviceFailure, {"t.bin", EIO, {"tile", 3}}),
              "MERVANTO: t.bin: Input/output error (run-time error 162)\n");
}

TEST(ErrorWords, NamesInsideTheFolderAndCutToFit) {
    rt::SetProgramName("misedit");
    rt::SetFolderForNames("levels/");
    EXPECT_EQ(Line(2, {"BLOCKS.BIN", ENOENT}),
              "misedit: levels/BLOCKS.BIN: No such file or directory (run-time error 2)\n");
    EXPECT_EQ(Line(2, {"/abs/BLOCKS.BIN", ENOENT}),
              "misedit: /abs/BLOCKS.BIN: No such file or directory (run-time error 2)\n");
    EXPECT_EQ(Line(9, {rt::kStandardOutputName, EBADF, {}, true}),
              "misedit: standard output: Bad file descriptor (run-time error 9)\n");
    rt::SetFolderForNames(nullptr);
    // Cut where the room ends; the line end always stays.
    EXPECT_EQ(Line(2, {"BLOCKS.BIN", ENOENT}, 16), "misedit: BLOCKS\n");
    EXPECT_EQ(Line(2, {"BLOCKS.BIN", ENOENT}, 0), "");
}

}  // namespace
