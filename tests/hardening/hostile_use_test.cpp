// QUORVELT and MERVANTO used as a hostile user would: an output that names
// the input, FIFOs and pipes, two runs on one file, control characters in
// names, a file-size limit; and the edges of the address range. All run as
// programs, since their exit codes and signals are what is checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/error_numbers.h"
#include "tests/hardening/fixtures.h"
#include "tests/support/run_process.h"

namespace {

using hardening::Chunk;
using hardening::Pattern;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kIntro = "\r\nQUORVELT v1.0 - binary file patcher\r\n\r\nPatching bin.dat\r\n";

ProcessResult RunWith(const char* program, const TempDir& dir, std::vector<std::string> args,
                      std::optional<std::string> stdinData = std::nullopt, int timeoutMs = 20000) {
    ProcessOptions o;
    o.program = program;
    o.args = std::move(args);
    o.cwd = dir.path();
    o.stdinData = std::move(stdinData);
    o.timeoutMs = timeoutMs;
    return testsupport::RunProcess(o);
}

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// True while the child has not ended (it is not reaped here).
bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// --- One file named twice ----------------------------------------------------

TEST(SameFile, MervantoRefusesAnOutputThatIsItsInput) {
    const std::string tiles = Pattern(64, 2);
    struct Case {
        const char* what;
        const char* output;
        void (*prepare)(const TempDir&);
    };
    const Case cases[] = {
        {"the same name", "same.bin", nullptr},
        {"another spelling", "./same.bin", nullptr},
        {"a hard link", "link.bin",
         [](const TempDir& d) { ::link(d.File("same.bin").c_str(), d.File("link.bin").c_str()); }},
        {"a symbolic link", "sym.bin", [](const TempDir& d) { ::symlink("same.bin", d.File("sym.bin").c_str()); }},
    };
    for (const Case& c : cases) {
        for (const char* count : {"2", "0"}) {
            SCOPED_TRACE(testing::Message() << c.what << ", count " << count);
            TempDir dir;
            WriteFile(dir.File("same.bin"), tiles);
            if (c.prepare) c.prepare(dir);
            const ProcessResult r = RunTool(MERVANTO_PATH, dir, {count, "same.bin", c.output});
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, std::string("Error: ") + c.output + " is the input file.\r\n");
            EXPECT_EQ(ReadFile(dir.File("same.bin")), tiles);
        }
    }
}

TEST(SameFile, QuorveltRefusesABinaryFileThatIsThePatchFile) {
    // README's example patch, applied to itself.
    const std::string patch = hardening::PatchHeader() + Chunk(4096, Pattern(4096, 3));
    struct Case {
        const char* what;
        const char* binary;
        void (*prepare)(const TempDir&);
    };
    const Case cases[] = {
        {"the same name", "patch.qp", nullptr},
        {"a hard link", "link.qp",
         [](const TempDir& d) { ::link(d.File("patch.qp").c_str(), d.File("link.qp").c_str()); }},
        {"a symbolic link", "sym.qp", [](const TempDir& d) { ::symlink("patch.qp", d.File("sym.qp").c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir.File("patch.qp"), patch);
        if (c.prepare) c.prepare(dir);
        const ProcessResult r = RunTool(QUORVELT_PATH, dir, {c.binary, "patch.qp"});
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, std::string("Error: ") + c.binary + " and patch.qp are the same file.\r\n");
        EXPECT_EQ(ReadFile(dir.File("patch.qp")), patch);
    }
}

// --- FIFOs and pipes ---------------------------------------------------------

// Input that ends early through a pipe (standard input named as a file, as
// <(...) gives one) ends the run instead of waiting for data forever.
TEST(Pipes, ShortInputThroughAPipeEndsTheRun) {
    TempDir dir;
    const ProcessResult tiles = RunWith(MERVANTO_PATH, dir, {"3", "/dev/stdin", "out.s"}, Pattern(40, 1), 10000);
    EXPECT_FALSE(tiles.timedOut) << "MERVANTO waited for more input";
    EXPECT_EQ(tiles.exitCode, rt::kShortRead);
    EXPECT_TRUE(testsupport::IsRunErrorReport(tiles.out, rt::kShortRead)) << tiles.out;

    WriteFile(dir.File("bin.dat"), "");
    const ProcessResult cut = RunWith(QUORVELT_PATH, dir, {"bin.dat", "/dev/stdin"}, "QUORVELT", 10000);
    EXPECT_FALSE(cut.timedOut) << "QUORVELT waited for more of the patch";
    EXPECT_EQ(cut.exitCode, rt::kShortRead);

    // A whole patch through a pipe is applied, and the run ends at its end.
    const ProcessResult whole =
        RunWith(QUORVELT_PATH, dir, {"bin.dat", "/dev/stdin"}, hardening::PatchHeader() + Chunk(0, "abc"), 10000);
    EXPECT_FALSE(whole.timedOut) << "QUORVELT waited for more of the patch";
    EXPECT_EQ(whole.exitCode, 0) << whole.out;
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), "abc");
}

std::string TilesText(size_t count) { return hardening::TileText("tiles.sms", Pattern(count * 32, 4)); }

// MERVANTO converting `count` tiles into the FIFO out.fifo, which has no
// reader yet.
testsupport::RunningProcess StartIntoFifo(const TempDir& dir, size_t count) {
    WriteFile(dir.File("tiles.sms"), Pattern(count * 32, 4));
    MakeFifo(dir.File("out.fifo"));
    ProcessOptions o;
    o.program = MERVANTO_PATH;
    o.args = {std::to_string(count), "tiles.sms", "out.fifo"};
    o.cwd = dir.path();
    return testsupport::StartProcess(o);
}

// MERVANTO writing into a FIFO waits for a reader, as `cat > fifo` does, and
// the reader gets the whole text.
TEST(Pipes, FifoOutputWaitsForItsReader) {
    TempDir dir;
    testsupport::RunningProcess child = StartIntoFifo(dir, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool waiting = StillRunning(child.pid);
    EXPECT_TRUE(waiting) << "MERVANTO ended without a reader: its text is lost";

    std::optional<std::string> text;
    if (waiting) text = ReadFile(dir.File("out.fifo"));
    const ProcessResult r = testsupport::FinishProcess(child, 20000);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(text == TilesText(10)) << "the reader did not get the whole text";
}

// A reader that leaves early ends MERVANTO with a broken pipe, never exit 0.
TEST(Pipes, FifoReaderThatLeavesIsABrokenPipe) {
    TempDir dir;
    testsupport::RunningProcess child = StartIntoFifo(dir, 4000);
    const int fd = ::open(dir.File("out.fifo").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char some[100];
    EXPECT_GT(::read(fd, some, sizeof some), 0);
    ::close(fd);
    const ProcessResult r = testsupport::FinishProcess(child, 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.exited && r.exitCode == 0) << "a lost text reported as success";
    EXPECT_EQ(r.signal, SIGPIPE);
}

// --- Two runs on one binary file ---------------------------------------------

// While another program holds the binary file's lock, QUORVELT says once that
// it waits, and goes on when the lock is free.
TEST(Lock, QuorveltWaitsForTheOtherRun) {
    TempDir dir;
    WriteFile(dir.File("bin.dat"), "0123456789");
    WriteFile(dir.File("patch.qp"), hardening::PatchHeader() + Chunk(2, "ab"));
    const int held = ::open(dir.File("bin.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ProcessOptions o;
    o.program = QUORVELT_PATH;
    o.args = {"bin.dat", "patch.qp"};
    o.cwd = dir.path();
    testsupport::RunningProcess child = testsupport::StartProcess(o);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(StillRunning(child.pid)) << "QUORVELT did not wait for the lock";
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), "0123456789");
    ::close(held);

    const ProcessResult r = testsupport::FinishProcess(child, 20000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Waiting for bin.dat, which another program is patching.\r\n" + kIntro +
                         "Patching from 0x00000002 to 0x00000003 (2bytes)\r\n");
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), "01ab456789");
}

// --- Control characters in names -----------------------------------------

TEST(Names, ControlCharactersCannotInjectStatementsOrEscapes) {
    TempDir dir;
    const std::string name = "x\n\tincbin \"/etc/hostname\"\n*.bin";
    // The name's folders exist, so that the input opens.
    ASSERT_EQ(::mkdir(dir.File("x\n\tincbin \"").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("x\n\tincbin \"/etc").c_str(), 0755), 0);
    WriteFile(dir.File(name), Pattern(32, 6));
    const ProcessResult tiles = RunTool(MERVANTO_PATH, dir, {"1", name, "out.s"});
    EXPECT_EQ(tiles.exitCode, 0);
    const std::string label = "_x__incbin \"/etc/hostname\"_*_bin";
    const std::optional<std::string> text = ReadFile(dir.File("out.s"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->substr(0, text->find("\tdc.l")),
              "; Generated by MERVANTO v1.0\r\n\r\n\t.globl " + label + "\r\n" + label + ":\r\n");

    const std::string escape = "bin\x1b[2J\r.dat";
    WriteFile(dir.File(escape), "");
    WriteFile(dir.File("patch.qp"), hardening::PatchHeader());
    const ProcessResult shown = RunTool(QUORVELT_PATH, dir, {escape, "patch.qp"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, "\r\nQUORVELT v1.0 - binary file patcher\r\n\r\nPatching bin?[2J?.dat\r\n");
    const ProcessResult missing = RunTool(QUORVELT_PATH, dir, {"no\x7fpe\n", "patch.qp"});
    EXPECT_EQ(missing.out, "Error opening no?pe?\r\n");
    const ProcessResult notPatch = RunTool(QUORVELT_PATH, dir, {escape, escape});
    EXPECT_EQ(notPatch.out, "Error: bin?[2J?.dat and bin?[2J?.dat are the same file.\r\n");
}

// --- A file-size limit -------------------------------------------------------

// Runs the program under `ulimit -f` of `limitBytes` (as the shell sets it,
// SIGXFSZ left at its default).
ProcessResult RunLimited(const TempDir& dir, const char* program, std::vector<std::string> args, long limitBytes) {
    return testsupport::RunInChild(
        [&] {
            ::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 120;
            std::vector<char*> argv{const_cast<char*>(program)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program, argv.data());
            return 127;
        },
        dir.path());
}

TEST(FileSizeLimit, AWriteBeyondTheLimitIsReportedAs101) {
    TempDir dir;
    WriteFile(dir.File("bin.dat"), "");
    WriteFile(dir.File("patch.qp"), hardening::PatchHeader() + Chunk(0, Pattern(20000, 7)));
    const ProcessResult patch = RunLimited(dir, QUORVELT_PATH, {"bin.dat", "patch.qp"}, 8192);
    EXPECT_TRUE(patch.exited) << "ended by signal " << patch.signal;
    EXPECT_EQ(patch.exitCode, rt::kShortWrite);
    const std::string lines = kIntro + "Patching from 0x00000000 to 0x00004E1F (20000bytes)\r\n";
    EXPECT_EQ(patch.out.substr(0, lines.size()), lines);
    EXPECT_TRUE(testsupport::IsRunErrorReport(patch.out.substr(lines.size()), rt::kShortWrite)) << patch.out;

    WriteFile(dir.File("tiles.sms"), Pattern(500 * 32, 8));
    const ProcessResult tiles = RunLimited(dir, MERVANTO_PATH, {"500", "tiles.sms", "out.s"}, 8192);
    EXPECT_TRUE(tiles.exited) << "ended by signal " << tiles.signal;
    EXPECT_EQ(tiles.exitCode, rt::kShortWrite);
    EXPECT_TRUE(testsupport::IsRunErrorReport(tiles.out, rt::kShortWrite)) << tiles.out;
}

// --- The edges of the address range ----------------------------------------

long BlocksOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_blocks) : -1;
}

// The last address of the 32-bit range: a chunk at 0x7FFFFFFF appends to a
// (sparse) file of that size; and a chunk inside a sparse file is written in
// place, without filling the holes, since the binary file is never read.
TEST(Addresses, LastAddressAndSparseInPlaceWrites) {
    TempDir dir;
    const std::string bin = dir.File("bin.dat");
    WriteFile(bin, "");
    ASSERT_EQ(::truncate(bin.c_str(), 0x7FFFFFFF), 0);
    WriteFile(dir.File("patch.qp"),
              hardening::PatchHeader() + Chunk(0x7FFFFFFF, "Z") + Chunk(0x40000000, Pattern(4096, 9)));
    const ProcessResult r = RunTool(QUORVELT_PATH, dir, {"bin.dat", "patch.qp"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, kIntro + "Patching from 0x7FFFFFFF to 0x7FFFFFFF (1bytes)\r\n" +
                         "Patching from 0x40000000 to 0x40000FFF (4096bytes)\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(bin.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0x80000000L);
    EXPECT_LT(BlocksOf(bin), 1024) << "the holes were filled";
    const int fd = ::open(bin.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char last = 0;
    std::string middle(4096, '\0');
    EXPECT_EQ(::pread(fd, &last, 1, 0x7FFFFFFF), 1);
    EXPECT_EQ(::pread(fd, middle.data(), middle.size(), 0x40000000), 4096);
    ::close(fd);
    EXPECT_EQ(last, 'Z');
    EXPECT_TRUE(middle == Pattern(4096, 9));
}

// The largest resident size of a run of QUORVELT, in KiB.
long PeakKib(const TempDir& dir, std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(QUORVELT_PATH)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(QUORVELT_PATH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -2;
    return usage.ru_maxrss;
}

// A 1 GiB chunk moves through one block buffer: the resident size stays as
// for a small chunk. The patch file is sparse and the binary file is
// /dev/null, so the test takes no disk space; in memory, where there is such
// a folder, reading the 1 GiB of holes is quick.
TEST(Memory, AOneGibChunkKeepsTheMemoryFlat) {
    TempDir dir(testsupport::FolderUse::kFiles, testsupport::MemoryFolder());
    const long gib = 1L << 30;
    WriteFile(dir.File("small.qp"), hardening::PatchHeader() + hardening::ChunkHeader(0, 4096) + Pattern(4096, 1));
    WriteFile(dir.File("big.qp"), hardening::PatchHeader() + hardening::ChunkHeader(0, static_cast<int32_t>(gib)));
    ASSERT_EQ(::truncate(dir.File("big.qp").c_str(), 64 + gib), 0);
    const long small = PeakKib(dir, {"/dev/null", "small.qp"});
    const long big = PeakKib(dir, {"/dev/null", "big.qp"});
    ASSERT_GT(small, 0);
    ASSERT_GT(big, 0);
    EXPECT_LT(big - small, 4096) << "small run " << small << " KiB, 1 GiB chunk " << big << " KiB";
}

}  // namespace
