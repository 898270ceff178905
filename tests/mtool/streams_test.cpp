// mtool with streams and limits, run as a program: "-" for standard input
// and output, devices and FIFOs as outputs and inputs, runs ended by a
// signal, a file-size limit, no threads to be had and a stream longer than
// the checksums can count. Whatever stops a run, the target is as it was and
// the folder holds no other file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/mtool/mtool_run.h"
#include "tests/support/mission_builder.h"
#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"

namespace {

using mtool_test::CharacterDevice;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// mtool in `dir`, with `input` on standard input (else /dev/null).
ProcessResult MtoolIn(const TempDir& dir, std::vector<std::string> args, std::optional<std::string> input = {}) {
    ProcessOptions o;
    o.program = MTOOL_PATH;
    o.args = std::move(args);
    o.cwd = dir.path();
    o.stdinData = std::move(input);
    return testsupport::RunProcess(o);
}

// mtool in `dir` under the shell's `ulimit` options, as a user would start it.
ProcessResult RunLimited(const TempDir& dir, const std::string& limit, std::vector<std::string> args) {
    ProcessOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "ulimit " + limit + " && exec \"$0\" \"$@\"", MTOOL_PATH};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.cwd = dir.path();
    return testsupport::RunProcess(o);
}

// A folder with one of every kind of input: a.bin and b.bin, whose patch
// (made here with mtool itself, as ref.qvp) is larger than mtool's 128 KiB
// output buffer; tile bytes, a tile sheet, a mission file and a block file.
struct Inputs {
    TempDir dir;
    Inputs() {
        const std::string a = RandomBytes(300000, 1);
        std::string b = a;
        b.replace(1000, 3, "XYZ");
        b += RandomBytes(200000, 2);
        WriteFile(dir.File("a.bin"), a);
        WriteFile(dir.File("b.bin"), b);
        WriteFile(dir.File("tiles.bin"), RandomBytes(64 * 32, 3));
        WriteFile(dir.File("BLOCKS.BIN"), RandomBytes(512, 4));
        WriteFile(dir.File("MISSION.MLX"),
                  testsupport::MissionEntry({10, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2},
                                            [](int x, int y) { return (x * 7 + y * 3) % 17; }));
        for (const std::vector<std::string>& made :
             {std::vector<std::string>{"patch", "create", "a.bin", "b.bin", "ref.qvp"},
              std::vector<std::string>{"tiles", "preview", "tiles.bin", "sheet.png"}}) {
            const ProcessResult r = MtoolIn(dir, made);
            EXPECT_EQ(r.exitCode, 0) << made[2] << ": " << r.err;
        }
    }
    std::string Bytes(const std::string& name) const { return ReadFile(dir.File(name)).value_or("<missing>"); }
    // An old output of the kind `name` names, which mtool may replace: a
    // patch's header, a picture, or bytes.
    std::string OldOutput(const std::string& name) const {
        if (name.ends_with(".qvp")) return testsupport::PatchHeaderBytes();
        if (name.ends_with(".png")) return Bytes("sheet.png");
        return "old";
    }
};

// --- Outputs that take the bytes as they come ----------------------------------

// The patch's header carries both files' sums and its chunk headers their
// lengths, which are known only at the end: a FIFO, a device and standard
// output get the patch once it is complete. Beyond the 128 KiB buffer it
// once failed there ("cannot be written again at byte 67"), after a FIFO's
// reader had been sent the first 128 KiB.
TEST(MtoolStreamOutputs, APatchReachesAFifoADeviceAndStandardOutputWhole) {
    Inputs in;
    const std::string patch = in.Bytes("ref.qvp");
    ASSERT_GT(patch.size(), size_t{1} << 17);

    ProcessResult r = MtoolIn(in.dir, {"patch", "create", "a.bin", "b.bin", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == patch) << "standard output got " << r.out.size() << " bytes";
    EXPECT_EQ(r.err, "-: 2 chunks, 200003 data bytes, " + std::to_string(patch.size()) + " bytes in all\n");

    ASSERT_EQ(::mkfifo(in.dir.File("out.fifo").c_str(), 0644), 0);
    ProcessOptions reader;
    reader.program = "/bin/cat";
    reader.args = {in.dir.File("out.fifo")};
    testsupport::RunningProcess cat = testsupport::StartProcess(reader);
    // The reader's output is taken while mtool writes.
    std::thread writer([&] { r = MtoolIn(in.dir, {"patch", "create", "a.bin", "b.bin", "out.fifo"}); });
    const ProcessResult read = testsupport::FinishProcess(cat, 10000);
    writer.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(read.out == patch) << "the FIFO's reader got " << read.out.size() << " bytes";

    const std::string device = CharacterDevice(in.dir);
    struct stat before {};
    ASSERT_EQ(::lstat(device.c_str(), &before), 0);
    r = MtoolIn(in.dir, {"patch", "create", "a.bin", "b.bin", device});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(::lstat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(::lstat(in.dir.File("out.fifo").c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    Names expected{"BLOCKS.BIN", "MISSION.MLX", "a.bin", "b.bin", "out.fifo", "ref.qvp", "sheet.png", "tiles.bin"};
    if (device != "/dev/null") expected.insert(expected.begin() + 4, "null");
    EXPECT_EQ(in.dir.Names(), expected);
}

// --- "-" ------------------------------------------------------------------------

// Every command reads "-" as standard input and writes "-" to standard
// output, with the same result as with files; its status line then goes to
// standard error, and standard output holds the output alone. check and
// apply read the patch from a pipe (once "Illegal seek").
TEST(MtoolStandardStreams, DashIsStandardInputOrOutputForEveryCommand) {
    struct Case {
        const char* what;
        std::vector<std::string> withFiles;
        std::string filesResult;  // the file it writes; empty: its standard output
        std::vector<std::string> withDash;
        std::string dashResult;  // the file it writes; "-": standard output
        std::string stdinFrom;   // the file on standard input
    };
    const Case cases[] = {
        {"patch create, MODIFIED from a pipe",
         {"patch", "create", "a.bin", "b.bin", "p1.qvp"},
         "p1.qvp",
         {"patch", "create", "a.bin", "-", "p2.qvp"},
         "p2.qvp",
         "b.bin"},
        {"patch create, ORIGINAL from a pipe, the patch to standard output",
         {"patch", "create", "a.bin", "b.bin", "p1.qvp"},
         "p1.qvp",
         {"patch", "create", "-", "b.bin", "-"},
         "-",
         "a.bin"},
        {"patch info, the patch from a pipe",
         {"patch", "info", "--json", "ref.qvp"},
         "",
         {"patch", "info", "--json", "-"},
         "-",
         "ref.qvp"},
        {"patch check, the patch from a pipe",
         {"patch", "check", "--json", "a.bin", "ref.qvp"},
         "",
         {"patch", "check", "--json", "a.bin", "-"},
         "-",
         "ref.qvp"},
        {"patch apply, the patch from a pipe, the result to standard output",
         {"patch", "apply", "a.bin", "ref.qvp", "r1.bin"},
         "r1.bin",
         {"patch", "apply", "a.bin", "-", "-"},
         "-",
         "ref.qvp"},
        {"patch apply, BINFILE from a pipe",
         {"patch", "apply", "a.bin", "ref.qvp", "r1.bin"},
         "r1.bin",
         {"patch", "apply", "-", "ref.qvp", "r2.bin"},
         "r2.bin",
         "a.bin"},
        {"tiles preview",
         {"tiles", "preview", "tiles.bin", "s1.png"},
         "s1.png",
         {"tiles", "preview", "-", "-"},
         "-",
         "tiles.bin"},
        {"tiles pack",
         {"tiles", "pack", "sheet.png", "t1.bin"},
         "t1.bin",
         {"tiles", "pack", "-", "-"},
         "-",
         "sheet.png"},
        {"tiles convert",
         {"tiles", "convert", "tiles.bin", "t1.c", "--format", "c", "--label", "t"},
         "t1.c",
         {"tiles", "convert", "-", "-", "--format", "c", "--label", "t"},
         "-",
         "tiles.bin"},
        {"missions list",
         {"missions", "list", "--json", "MISSION.MLX"},
         "",
         {"missions", "list", "--json", "-"},
         "-",
         "MISSION.MLX"},
        {"missions render",
         {"missions", "render", "MISSION.MLX", "m1.png"},
         "m1.png",
         {"missions", "render", "-", "-", "--blocks", "BLOCKS.BIN"},
         "-",
         "MISSION.MLX"},
        {"missions render, the blocks from a pipe",
         {"missions", "render", "MISSION.MLX", "m1.png"},
         "m1.png",
         {"missions", "render", "MISSION.MLX", "m2.png", "--blocks", "-"},
         "m2.png",
         "BLOCKS.BIN"},
    };
    Inputs in;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult files = MtoolIn(in.dir, c.withFiles);
        ASSERT_EQ(files.exitCode, 0) << files.err;
        const std::string expected = c.filesResult.empty() ? files.out : in.Bytes(c.filesResult);
        const ProcessResult dash = MtoolIn(in.dir, c.withDash, in.Bytes(c.stdinFrom));
        EXPECT_EQ(dash.exitCode, 0) << dash.err;
        const std::string got = c.dashResult == "-" ? dash.out : in.Bytes(c.dashResult);
        EXPECT_TRUE(got == expected) << "got " << got.size() << " bytes, not " << expected.size();
        // The status line went to standard error when standard output took
        // the output.
        if (c.dashResult == "-" && !c.filesResult.empty()) {
            EXPECT_NE(dash.err.find("-: "), std::string::npos) << dash.err;
        }
    }

    const ProcessResult twice = MtoolIn(in.dir, {"patch", "create", "-", "-", "p3.qvp"}, in.Bytes("a.bin"));
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_EQ(twice.err, "mtool: -: standard input is given twice; it can be read only once\n");
    EXPECT_FALSE(ReadFile(in.dir.File("p3.qvp")).has_value());
}

// A FIFO as the patch of check and apply: it is read once, to its end.
TEST(MtoolStandardStreams, CheckAndApplyReadThePatchFromAFifo) {
    Inputs in;
    ASSERT_EQ(::mkfifo(in.dir.File("fix.fifo").c_str(), 0644), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"patch", "check", "a.bin", "fix.fifo"},
          std::vector<std::string>{"patch", "apply", "a.bin", "fix.fifo", "r.bin"}}) {
        SCOPED_TRACE(args[1]);
        std::thread writer([&] {
            const int fd = ::open(in.dir.File("fix.fifo").c_str(), O_WRONLY | O_CLOEXEC);
            const std::string patch = in.Bytes("ref.qvp");
            size_t done = 0;
            while (fd >= 0 && done < patch.size()) {
                const ssize_t n = ::write(fd, patch.data() + done, patch.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            if (fd >= 0) ::close(fd);
        });
        const ProcessResult r = MtoolIn(in.dir, args);
        writer.join();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(in.Bytes("r.bin") == in.Bytes("b.bin"));
}

// --- Runs ended by a signal -----------------------------------------------------

// True while process `pid` has a file open that lies in `folder` and has no
// name there yet (O_TMPFILE, shown as "folder/#123 (deleted)") or a
// temporary one ("….tmp").
bool HasTemporaryIn(pid_t pid, const std::string& folder) {
    std::error_code gone;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", gone)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), gone).string();
        if (target.rfind(folder + "/", 0) != 0) continue;
        if (target.ends_with(" (deleted)") || target.find(".tmp") != std::string::npos) return true;
    }
    return false;
}

struct StopCase {
    const char* what;
    std::vector<std::string> args;  // reading "-", which the test feeds
    std::string target;             // the output, which exists beforehand
    size_t fed;                     // bytes fed before the signal, of stdinFrom
    std::string stdinFrom;
    bool outputBegun;  // the output's temporary file exists while it waits
};

// Starts the run, feeds it part of its input and keeps the pipe open: once
// the run waits for more (with its output's temporary file, where it makes
// one so early), `signal` is sent. The run ends by the signal (a shell
// reports 128 + its number), the target is as it was and the folder holds
// nothing new.
void StopWith(const StopCase& c, int signal) {
    SCOPED_TRACE(testing::Message() << c.what << ", signal " << signal);
    Inputs in;
    const std::string old = in.OldOutput(c.target);
    WriteFile(in.dir.File(c.target), old);
    const Names before = in.dir.Names();
    ProcessOptions o;
    o.program = MTOOL_PATH;
    o.args = c.args;
    o.cwd = in.dir.path();
    o.stdinData = "";
    testsupport::RunningProcess child = testsupport::StartProcess(o);
    const std::string feed = in.Bytes(c.stdinFrom).substr(0, c.fed);
    for (size_t done = 0; done < feed.size();) {
        const ssize_t n = ::write(child.inFd, feed.data() + done, feed.size() - done);
        ASSERT_GT(n, 0) << "mtool stopped reading: " << testsupport::FinishProcess(child).err;
        done += static_cast<size_t>(n);
    }
    testsupport::WaitFor(
        "mtool waiting for more input",
        [&](std::string& seen) {
            const bool reading = testsupport::WaitsIn(child.pid, SYS_read);
            const bool begun = !c.outputBegun || HasTemporaryIn(child.pid, in.dir.path());
            seen = std::string(reading ? "reading" : "not reading") + (begun ? "" : ", no temporary file") + " " +
                   testsupport::EndingSoFar(child);
            if (!testsupport::EndingSoFar(child).empty()) throw testsupport::NeverComing(seen);
            return reading && begun;
        },
        10000);
    ASSERT_EQ(::kill(child.pid, signal), 0);
    const ProcessResult r = testsupport::FinishProcess(child);
    EXPECT_EQ(r.signal, signal) << testsupport::Ending(r) << ": " << r.err;
    EXPECT_TRUE(in.Bytes(c.target) == old);
    EXPECT_EQ(in.dir.Names(), before);
}

TEST(MtoolStops, ASignalDuringAPatchRunLeavesTheTargetAndNoOtherFile) {
    const StopCase cases[] = {
        {"patch create", {"patch", "create", "a.bin", "-", "out.qvp"}, "out.qvp", 256 << 10, "b.bin", true},
        {"patch apply", {"patch", "apply", "-", "ref.qvp", "out.bin"}, "out.bin", 256 << 10, "a.bin", true},
    };
    for (const StopCase& c : cases) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) StopWith(c, signal);
    }
}

TEST(MtoolStops, ASignalWhileTilesOrMissionsAreReadLeavesNoOtherFile) {
    const StopCase cases[] = {
        {"tiles convert", {"tiles", "convert", "-", "out.s", "--format", "gas"}, "out.s", 1024, "tiles.bin", false},
        {"tiles pack", {"tiles", "pack", "-", "out.bin"}, "out.bin", 100, "sheet.png", false},
        {"missions render", {"missions", "render", "-", "out.png"}, "out.png", 100, "MISSION.MLX", false},
    };
    for (const StopCase& c : cases) StopWith(c, SIGTERM);
}

// --- Limits -----------------------------------------------------------------------

// Under a file-size limit (ulimit -f) a write fails with "File too large";
// mtool says so (exit 2) and gives the output up, where it was once killed
// by SIGXFSZ without a word.
TEST(MtoolLimits, AFileSizeLimitIsTroubleAndLeavesTheTargetAsItWas) {
    const std::vector<std::string> runs[] = {
        {"patch", "create", "a.bin", "b.bin", "out.qvp"},
        {"patch", "apply", "a.bin", "ref.qvp", "out.bin"},
        {"tiles", "convert", "tiles.bin", "out.c", "--format", "c"},
        {"tiles", "preview", "tiles.bin", "out.png", "--scale", "4"},
    };
    Inputs in;
    for (const std::vector<std::string>& args : runs) {
        const std::string& target = args[args[0] == "patch" ? 4 : 3];
        SCOPED_TRACE(args[0] + " " + args[1]);
        const std::string old = in.OldOutput(target);
        WriteFile(in.dir.File(target), old);
        const Names before = in.dir.Names();
        const ProcessResult r = RunLimited(in.dir, "-f 1", args);
        EXPECT_EQ(r.exitCode, 2) << testsupport::Ending(r);
        EXPECT_EQ(r.err, "mtool: " + target + ": File too large\n");
        EXPECT_TRUE(in.Bytes(target) == old);
        EXPECT_EQ(in.dir.Names(), before);
    }
}

// Where no thread can be started (each would need a stack larger than the
// memory: ulimit -s; or ulimit -v), patch create works on one thread and
// writes the same patch, where it once ended with std::system_error and
// exit 134.
TEST(MtoolLimits, WithoutThreadsPatchCreateWorksOnOne) {
    Inputs in;
    std::vector<std::string> limits = {"-s 100000000"};
#ifndef MTOOL_SANITIZED
    // The address sanitizer alone takes more address space than this.
    limits.push_back("-v 30000");
#endif
    for (const std::string& limit : limits) {
        SCOPED_TRACE(limit);
        const ProcessResult r = RunLimited(in.dir, limit, {"patch", "create", "a.bin", "b.bin", "one.qvp"});
        EXPECT_EQ(r.exitCode, 0) << testsupport::Ending(r) << ": " << r.err;
        EXPECT_TRUE(in.Bytes("one.qvp") == in.Bytes("ref.qvp"));
    }
}

// The header's sums hold 32-bit sizes: a stream (here /dev/zero, which never
// ends) is read up to 4294967295 bytes and no further; it was read forever.
TEST(MtoolLimits, AStreamStopsAtTheChecksumsLimit) {
    TempDir dir;
    WriteFile(dir.File("one"), "1");
    const ProcessResult r = MtoolIn(dir, {"patch", "create", "one", "/dev/zero", "p.qvp"});
    EXPECT_EQ(r.exitCode, 2) << testsupport::Ending(r);
    EXPECT_EQ(r.err,
              "mtool: /dev/zero: at least 4294967296 bytes, more than the checksums can describe (at most 4294967295 "
              "bytes); --no-sums leaves them out\n");
    EXPECT_EQ(dir.Names(), Names{"one"});
}

}  // namespace
