// QUORVELT run as a program on small files in a fresh folder per test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "patcher/quorvelt.h"
#include "runtime/error_numbers.h"
#include "runtime/files.h"
#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"

namespace {

using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kBanner = "QUORVELT v1.0 - binary file patcher";
const std::string kUsage = "Usage: QUORVELT <binfile> <patchfile>";

// Reserved bytes are filled, since QUORVELT must not look at them.
std::string Header(int32_t version = 1, const std::string& magic = "QUORVELT") {
    return testsupport::PatchHeaderBytes(version, magic, 'r');
}

std::string ChunkHead(int32_t offset, int32_t length, const std::string& tag = "BIN_") {
    return testsupport::ChunkHeaderBytes(offset, length, tag, 'x');
}

std::string Chunk(int32_t offset, const std::string& data) {
    return ChunkHead(offset, static_cast<int32_t>(data.size())) + data;
}

// Bytes that show their own position, so a misplaced copy is seen.
std::string Pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
    return s;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// What every accepted patch prints before its chunks.
std::string Intro(const std::string& binaryArg = "bin.dat") {
    return Lines({"", kBanner, "", "Patching " + binaryArg});
}

struct Sandbox {
    TempDir dir;

    ProcessResult Quorvelt(std::vector<std::string> args, bool dropPrivileges = false) {
        return testsupport::RunTool(QUORVELT_PATH, dir, std::move(args), dropPrivileges);
    }
    // QUORVELT bin.dat patch.qvp with the two files given.
    ProcessResult Patch(const std::string& binary, const std::string& patch) {
        WriteFile(dir.File("bin.dat"), binary);
        WriteFile(dir.File("patch.qvp"), patch);
        return Quorvelt({"bin.dat", "patch.qvp"});
    }
    std::string Binary() { return ReadFile(dir.File("bin.dat")).value_or("<missing>"); }
};

TEST(Quorvelt, FewerThanTwoArgumentsShowUsage) {
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"bin.dat"}}) {
        Sandbox run;
        ProcessResult r = run.Quorvelt(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, Lines({kBanner, kUsage}));
        EXPECT_EQ(r.err, "");
    }
}

TEST(Quorvelt, HeaderOnlyPatchPrintsTheIntroAndChangesNothing) {
    Sandbox run;
    ProcessResult r = run.Patch("0123456789", Header());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Intro());
    EXPECT_EQ(run.Binary(), "0123456789");

    // Arguments behind the second are ignored.
    r = run.Quorvelt({"bin.dat", "patch.qvp", "extra", "more"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Intro());
}

TEST(Quorvelt, FilesThatDoNotOpen) {
    struct Case {
        const char* what;
        std::string binaryArg, patchArg;
        std::string reported;
    };
    for (const Case& c :
         {Case{"binary missing", "none.dat", "patch.qvp", "none.dat"},
          Case{"both missing: only the first counts", "none.dat", "none.qvp", "none.dat"},
          Case{"patch missing", "bin.dat", "none.qvp", "none.qvp"},
          Case{"binary in a missing folder", "nodir/bin.dat", "patch.qvp", "nodir/bin.dat"},
          Case{"binary is a folder", "sub", "patch.qvp", "sub"}, Case{"patch is a folder", "bin.dat", "sub", "sub"}}) {
        SCOPED_TRACE(c.what);
        Sandbox run;
        ::mkdir(run.dir.File("sub").c_str(), 0755);
        WriteFile(run.dir.File("bin.dat"), "keep");
        WriteFile(run.dir.File("patch.qvp"), Header() + Chunk(0, "XXXX"));
        ProcessResult r = run.Quorvelt({c.binaryArg, c.patchArg});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, Lines({"Error opening " + c.reported}));
        EXPECT_EQ(run.Binary(), "keep");
    }
}

// Files are opened for writing too, so read-only ones fail to open. Root may
// write anyway; the run then drops to an ordinary user.
TEST(Quorvelt, ReadOnlyFilesDoNotOpen) {
    for (bool patchReadOnly : {false, true}) {
        Sandbox run;
        WriteFile(run.dir.File("bin.dat"), "keep", patchReadOnly ? 0666 : 0444);
        WriteFile(run.dir.File("patch.qvp"), Header() + Chunk(0, "XXXX"), patchReadOnly ? 0444 : 0666);
        ProcessResult r = run.Quorvelt({"bin.dat", "patch.qvp"}, true);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, Lines({std::string("Error opening ") + (patchReadOnly ? "patch.qvp" : "bin.dat")}));
        EXPECT_EQ(run.Binary(), "keep");
    }
}

TEST(Quorvelt, HeaderChecks) {
    struct Case {
        std::string header;
        int exitCode;
        std::string out;
    };
    const std::string notPatch = Lines({"patch.qvp is not a QUORVELT patch file."});
    const std::string newer = Lines({"Patch file is from a newer version."});
    for (const Case& c : {Case{Header(1, "QUORVELt"), 3, notPatch}, Case{Header(1, "quorvelt"), 3, notPatch},
                          Case{Header(1, "QUORVEL "), 3, notPatch}, Case{Header(256), 0, Intro()},
                          Case{Header(257), 4, newer}, Case{Header(INT32_MAX), 4, newer}, Case{Header(0), 0, Intro()},
                          Case{Header(INT32_MIN), 0, Intro()}, Case{Header(-1), 0, Intro()}}) {
        Sandbox run;
        // The chunk behind the header must not be applied when the header fails.
        ProcessResult r = run.Patch("0123", c.header + (c.exitCode == 0 ? "" : Chunk(0, "XXXX")));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.header;
        EXPECT_EQ(r.out, c.out) << c.header;
        EXPECT_EQ(run.Binary(), "0123");
    }
}

TEST(Quorvelt, ChunksAreAppliedInOrder) {
    struct Case {
        const char* what;
        std::string binary;
        std::string chunks;
        std::vector<std::string> lines;
        std::string result;
    };
    const std::string forty = Pattern(40);
    const std::string big = Pattern(5000, 3);
    const std::vector<Case> cases = {
        {"inside the file: overwritten in place",
         "0123456789",
         Chunk(2, "abc"),
         {"Patching from 0x00000002 to 0x00000004 (3bytes)"},
         "01abc56789"},
        {"at the end: appended without padding",
         "0123",
         Chunk(4, "xy"),
         {"Patching from 0x00000004 to 0x00000005 (2bytes)"},
         "0123xy"},
        {"beyond the end: padded with zeros",
         forty,
         Chunk(100, "DATA"),
         {"Padding 60bytes", "Patching from 0x00000064 to 0x00000067 (4bytes)"},
         forty + std::string(60, '\0') + "DATA"},
        {"empty file grown by 4096",
         "",
         Chunk(4096, big),
         {"Padding 4096bytes", "Patching from 0x00001000 to 0x00002387 (5000bytes)"},
         std::string(4096, '\0') + big},
        {"length 0 at offset 0", "abc", ChunkHead(0, 0), {"Patching from 0x00000000 to 0xFFFFFFFF (0bytes)"}, "abc"},
        {"length 0 beyond the end still pads",
         "abc",
         ChunkHead(2051, 0),
         {"Padding 2048bytes", "Patching from 0x00000803 to 0x00000802 (0bytes)"},
         "abc" + std::string(2048, '\0')},
        {"negative length: nothing copied, next header right behind",
         "abcdef",
         ChunkHead(1, -5) + Chunk(3, "Z"),
         {"Patching from 0x00000001 to 0xFFFFFFFB (-5bytes)", "Patching from 0x00000003 to 0x00000003 (1bytes)"},
         "abcZef"},
        {"the later of two overlapping chunks wins",
         "..........",
         Chunk(2, "AAAA") + Chunk(4, "BBBB"),
         {"Patching from 0x00000002 to 0x00000005 (4bytes)", "Patching from 0x00000004 to 0x00000007 (4bytes)"},
         "..AABBBB.."},
        {"what one chunk appends counts for the next",
         "ab",
         Chunk(4, "cd") + Chunk(8, "ef"),
         {"Padding 2bytes", "Patching from 0x00000004 to 0x00000005 (2bytes)", "Padding 2bytes",
          "Patching from 0x00000008 to 0x00000009 (2bytes)"},
         std::string("ab\0\0cd\0\0ef", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox run;
        ProcessResult r = run.Patch(c.binary, Header() + c.chunks);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Intro() + Lines(c.lines));
        EXPECT_TRUE(run.Binary() == c.result) << "size " << run.Binary().size();
    }
}

TEST(Quorvelt, BadChunksStopTheRunAfterTheEarlierOnes) {
    struct Case {
        const char* what;
        std::string chunks;
        int exitCode;
        std::string lastLine;
    };
    const std::string unknown = "Unknown data format. Patch file may be corrupted.";
    for (const Case& c :
         {Case{"unknown tag", ChunkHead(0, 4, "TXT_") + "XXXX", 5, unknown},
          Case{"tag differs in case", ChunkHead(0, 4, "bin_") + "XXXX", 5, unknown},
          Case{"32 bytes of rubbish behind the last chunk", std::string(32, 'q'), 5, unknown},
          Case{"negative offset", ChunkHead(-16, 4) + "XXXX", 6,
               "Chunk offset out of range. Patch file may be corrupted."},
          Case{"offset -1", ChunkHead(-1, 1) + "X", 6, "Chunk offset out of range. Patch file may be corrupted."},
          Case{"lowest offset", ChunkHead(INT32_MIN, 0), 6,
               "Chunk offset out of range. Patch file may be corrupted."}}) {
        SCOPED_TRACE(c.what);
        Sandbox run;
        ProcessResult r = run.Patch("0123456789", Header() + Chunk(1, "ab") + c.chunks + Chunk(5, "cd"));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, Intro() + Lines({"Patching from 0x00000001 to 0x00000002 (2bytes)", c.lastLine}));
        EXPECT_EQ(run.Binary(), "0ab3456789");
    }
}

// A patch file that ends too early stops with run-time error 100 after the
// writes that came before the short read.
TEST(Quorvelt, TruncatedPatchFiles) {
    const std::string first = "Patching from 0x00000001 to 0x00000002 (2bytes)";
    const std::string data = Pattern(5000);
    struct Case {
        const char* what;
        std::string patch;
        std::string lines;
        std::string result;
    };
    const std::string binary = "0123456789";
    for (const Case& c : {
             Case{"empty patch", "", "", binary},
             Case{"header of 31 bytes", Header().substr(0, 31), "", binary},
             Case{"chunk header of 31 bytes", Header() + Chunk(1, "ab") + ChunkHead(3, 1).substr(0, 31),
                  Intro() + Lines({first}), "0ab3456789"},
             Case{"one byte behind the last chunk", Header() + Chunk(1, "ab") + "B", Intro() + Lines({first}),
                  "0ab3456789"},
             // Blocks of 2048 bytes: the third one (904 bytes) comes short, the
             // first two were written, after the padding.
             Case{"data ends in the third block", Header() + ChunkHead(20, 5000) + data.substr(0, 4500),
                  Intro() + Lines({"Padding 10bytes", "Patching from 0x00000014 to 0x0000139B (5000bytes)"}),
                  binary + std::string(10, '\0') + data.substr(0, 4096)},
             Case{"data ends in the first block", Header() + ChunkHead(2, 5000) + "zz",
                  Intro() + Lines({"Patching from 0x00000002 to 0x00001389 (5000bytes)"}), binary},
         }) {
        SCOPED_TRACE(c.what);
        Sandbox run;
        ProcessResult r = run.Patch(binary, c.patch);
        EXPECT_EQ(r.exitCode, rt::kShortRead);
        ASSERT_GE(r.out.size(), c.lines.size());
        EXPECT_EQ(r.out.substr(0, c.lines.size()), c.lines);
        EXPECT_TRUE(testsupport::IsRunErrorReport(r.out.substr(c.lines.size()), rt::kShortRead)) << r.out;
        EXPECT_TRUE(run.Binary() == c.result) << "size " << run.Binary().size();
    }
}

TEST(Quorvelt, FullDiskStopsWithError101) {
    for (int32_t offset : {0, 10}) {
        Sandbox run;
        WriteFile(run.dir.File("patch.qvp"), Header() + Chunk(offset, "abcd"));
        ProcessResult r = run.Quorvelt({"/dev/full", "patch.qvp"});
        EXPECT_EQ(r.exitCode, rt::kShortWrite);
        std::string lines = Intro("/dev/full");
        if (offset == 0) lines += Lines({"Patching from 0x00000000 to 0x00000003 (4bytes)"});
        if (offset == 10) lines += Lines({"Padding 10bytes"});
        ASSERT_GE(r.out.size(), lines.size());
        EXPECT_EQ(r.out.substr(0, lines.size()), lines);
        EXPECT_TRUE(testsupport::IsRunErrorReport(r.out.substr(lines.size()), rt::kShortWrite)) << r.out;
    }
}

// A standard output that takes nothing (closed, or a full disk) stops the
// run before the binary file changes, with padding first or data first.
TEST(Quorvelt, FailingStandardOutputStopsBeforeTheFirstChange) {
    struct Case {
        const char* what;
        bool closed;  // else redirected to /dev/full
        std::string patch;
        int code;
    };
    const Case cases[] = {
        {"closed, data", true, Header() + Chunk(0, "abcd"), EBADF},  // errno passed on,
        {"full, data", false, Header() + Chunk(0, "abcd"), rt::kShortWrite},
        {"full, padding", false, Header() + Chunk(10, "abcd"), rt::kShortWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox run;
        WriteFile(run.dir.File("bin.dat"), "keep");
        WriteFile(run.dir.File("patch.qvp"), c.patch);
        testsupport::ProcessOptions o;
        o.cwd = run.dir.path();
        if (c.closed) {
            o.program = QUORVELT_PATH;
            o.args = {"bin.dat", "patch.qvp"};
            o.closeStdout = true;
        } else {
            o.program = "/bin/sh";
            o.args = {"-c", std::string("exec '") + QUORVELT_PATH + "' bin.dat patch.qvp >/dev/full"};
        }
        ProcessResult r = testsupport::RunProcess(o);
        ASSERT_TRUE(r.exited) << testsupport::Ending(r);
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_EQ(run.Binary(), "keep");
    }
}

// Sizes are compared as 64-bit numbers: a sparse binary file of 4 GiB and a
// few bytes is no shorter than any chunk offset.
TEST(Quorvelt, LargeBinaryFiles) {
    Sandbox run;
    const std::string name = run.dir.File("bin.dat");
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const off_t size = (off_t{1} << 32) + 10;
    if (::ftruncate(fd, size) != 0) GTEST_SKIP() << "no sparse files here";
    ::close(fd);
    WriteFile(run.dir.File("patch.qvp"), Header() + Chunk(100, "mid") + Chunk(INT32_MAX, "top"));
    ProcessResult r = run.Quorvelt({"bin.dat", "patch.qvp"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Intro() + Lines({"Patching from 0x00000064 to 0x00000066 (3bytes)",
                                      "Patching from 0x7FFFFFFF to 0x80000001 (3bytes)"}));
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    fd = ::open(name.c_str(), O_RDONLY);
    char buf[3];
    EXPECT_EQ(::pread(fd, buf, 3, 100), 3);
    EXPECT_EQ(std::string(buf, 3), "mid");
    EXPECT_EQ(::pread(fd, buf, 3, INT32_MAX), 3);
    EXPECT_EQ(std::string(buf, 3), "top");
    ::close(fd);
}

// Ctrl+C ends the program at once with 255 and no report. The patch file is
// a pipe that never delivers the header, so the run waits there.
TEST(Quorvelt, CtrlCEndsWith255) {
    Sandbox run;
    WriteFile(run.dir.File("bin.dat"), "keep");
    ASSERT_EQ(::mkfifo(run.dir.File("patch.qvp").c_str(), 0644), 0);
    testsupport::ProcessOptions o;
    o.program = QUORVELT_PATH;
    o.args = {"bin.dat", "patch.qvp"};
    o.cwd = run.dir.path();
    std::optional<ProcessResult> interrupted = testsupport::RunAndInterrupt(o);
    ASSERT_TRUE(interrupted.has_value()) << "never caught SIGINT";
    const ProcessResult& r = *interrupted;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, rt::kBreakExitCode);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(run.Binary(), "keep");
}

// Data and padding move in blocks of at most 2048 bytes: run in-process and
// count the file operations that a chunk costs.
TEST(Quorvelt, DataAndPaddingMoveInBlocksOf2048) {
    // Operations beyond those of a chunk with neither padding nor data: one
    // write per block of padding and per block of data. The patch file, far
    // smaller than its buffer, is read in two operations (all of it, then its
    // end) whatever it holds.
    struct Case {
        int32_t padding;
        int32_t length;
        long extra;
    };
    const std::vector<Case> cases = {{0, 0, 0},    {0, 1, 1},    {0, 2048, 1}, {0, 2049, 2}, {0, 5000, 3},   {1, 0, 1},
                                     {2048, 0, 1}, {2049, 0, 2}, {4096, 0, 2}, {4097, 0, 3}, {2049, 5000, 5}};
    TempDir dir;
    const std::string binary = dir.File("bin.dat");
    const std::string patch = dir.File("patch.qvp");
    long base = -1;
    for (const Case& c : cases) {
        WriteFile(binary, "");
        WriteFile(patch, Header() + Chunk(c.padding, Pattern(static_cast<size_t>(c.length))));
        ProcessResult r = testsupport::RunInChild([&] {
            rt::InjectFailure(0, 0);
            std::string a0 = "QUORVELT", a1 = binary, a2 = patch;
            char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
            int code = patcher::RunQuorvelt(3, argv);
            std::printf("ops %ld\n", rt::OperationCount());
            return code;
        });
        ASSERT_EQ(r.exitCode, 0) << r.out;
        long ops = std::stol(r.out.substr(r.out.rfind("ops ") + 4));
        if (base < 0) base = ops;
        EXPECT_EQ(ops - base, c.extra) << "padding " << c.padding << " length " << c.length;
        EXPECT_EQ(ReadFile(binary),
                  std::string(static_cast<size_t>(c.padding), '\0') + Pattern(static_cast<size_t>(c.length)));
    }
}

}  // namespace

namespace {

// Reads what the terminal `master` shows into `seen` until `text` is among
// it (tests/support/wait.h: failing the test when it never comes).
void WaitUntilTerminalShows(int master, std::string& seen, const std::string& text) {
    testsupport::WaitFor(
        "\"" + text + "\" on the terminal",
        [&](std::string& last) {
            char buf[4096];
            for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
            last = "the terminal showed \"" + seen + "\"";
            return seen.find(text) != std::string::npos;
        },
        10000);
}

}  // namespace

// On a terminal every line appears when it is reached, although lines are
// gathered while standard output is anything else. The patch file is a pipe
// that delivers one chunk at a time (and, opened for writing too, never
// ends): each chunk's line must be on the terminal while the run waits for
// the next; Ctrl+C then ends the run.
TEST(Quorvelt, OnATerminalEachLineAppearsWhenReached) {
    TempDir dir;
    WriteFile(dir.File("bin.dat"), "0123456789");
    ASSERT_EQ(::mkfifo(dir.File("patch.qvp").c_str(), 0644), 0);
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
    testsupport::ProcessOptions o;
    o.program = QUORVELT_PATH;
    o.args = {"bin.dat", "patch.qvp"};
    o.cwd = dir.path();
    o.terminal = ::ptsname(master);
    testsupport::RunningProcess child = testsupport::StartProcess(o);
    int fifo = -1;
    testsupport::WaitFor(
        "QUORVELT to open the patch pipe",
        [&](std::string& seen) {
            seen = testsupport::EndingSoFar(child);
            if (!seen.empty()) throw testsupport::NeverComing(seen);
            fifo = ::open(dir.File("patch.qvp").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fifo >= 0;
        },
        10000);
    std::string seen;
    struct Step {
        std::string bytes;
        const char* line;
    };
    for (const Step& step : {Step{Header() + Chunk(2, "abc"), "Patching from 0x00000002 to 0x00000004 (3bytes)"},
                             Step{Chunk(12, "xy"), "Patching from 0x0000000C to 0x0000000D (2bytes)"}}) {
        ASSERT_EQ(::write(fifo, step.bytes.data(), step.bytes.size()), static_cast<ssize_t>(step.bytes.size()));
        WaitUntilTerminalShows(master, seen, step.line);
    }
    EXPECT_NE(seen.find("Padding 2bytes"), std::string::npos) << seen;
    ::kill(child.pid, SIGINT);
    const testsupport::ProcessResult r = testsupport::FinishProcess(child, 10000);
    ::close(fifo);
    ::close(master);
    EXPECT_TRUE(r.exited && r.exitCode == 255) << testsupport::Ending(r);
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), std::string("01abc56789\0\0xy", 14));
}
