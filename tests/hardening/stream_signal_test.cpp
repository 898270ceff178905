// The two tools under Ctrl+C (SIGINT), a broken pipe and a closed standard
// output, run as programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "tests/hardening/fixtures.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"

namespace {

using hardening::Chunk;
using hardening::Pattern;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kIntro = "\r\nQUORVELT v1.0 - binary file patcher\r\n\r\nPatching bin.dat\r\n";

// A patch of 3000 one-byte chunks prints some 150 KB of lines, more than a
// pipe holds, so the patcher is still writing when the reader goes.
std::string ManyChunks() {
    std::string patch = hardening::PatchHeader();
    for (int i = 0; i < 3000; ++i) patch += Chunk(i, std::string(1, static_cast<char>('a' + i % 26)));
    return patch;
}

// The patch file is a named pipe: the test feeds it three chunks, waits
// until the patcher has applied them and sleeps reading the next, and then
// sends the signal: surely in the middle of the run, however fast either
// process is.
TEST(Sigint, QuorveltEndsAt255AndKeepsWhatItWrote) {
    TempDir dir;
    WriteFile(dir.File("bin.dat"), "");
    ASSERT_EQ(::mkfifo(dir.File("patch.qp").c_str(), 0644), 0);
    testsupport::ProcessOptions o;
    o.program = QUORVELT_PATH;
    o.args = {"bin.dat", "patch.qp"};
    o.cwd = dir.path();
    testsupport::RunningProcess child = testsupport::StartProcess(o);
    int feed = -1;
    testsupport::WaitFor(
        "QUORVELT to open the patch pipe",
        [&](std::string& seen) {
            const std::string ended = testsupport::EndingSoFar(child);
            if (!ended.empty()) throw testsupport::NeverComing(ended);
            feed = ::open(dir.File("patch.qp").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            seen = "no reader yet";
            return feed >= 0;
        },
        20000);
    const std::string data = Pattern(5000, 3);
    const std::string patch = hardening::PatchHeader() + Chunk(0, "abc") + Chunk(10, "xy") + Chunk(3, data);
    ASSERT_EQ(::write(feed, patch.data(), patch.size()), static_cast<ssize_t>(patch.size()));
    const std::string expected = "abc" + data;
    testsupport::WaitFor(
        "QUORVELT to apply the three chunks and wait for more",
        [&](std::string& seen) {
            const std::string ended = testsupport::EndingSoFar(child);
            if (!ended.empty()) throw testsupport::NeverComing(ended);
            const std::string binary = ReadFile(dir.File("bin.dat")).value_or("");
            seen = "a binary file of " + std::to_string(binary.size()) + " bytes";
            return binary == expected && testsupport::WaitsIn(child.pid, SYS_read);
        },
        20000);
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    const ProcessResult r = testsupport::FinishProcess(child);
    ::close(feed);

    ASSERT_TRUE(r.exited) << testsupport::Ending(r);
    EXPECT_EQ(r.exitCode, 255);
    // Every line of the chunks applied, and no report.
    EXPECT_EQ(r.out, kIntro +
                         "Patching from 0x00000000 to 0x00000002 (3bytes)\r\n"
                         "Padding 7bytes\r\n"
                         "Patching from 0x0000000A to 0x0000000B (2bytes)\r\n"
                         "Patching from 0x00000003 to 0x0000138A (5000bytes)\r\n");
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), expected);
}

// The output is a named pipe that the test reads slowly, so the converter
// is surely in the middle of its work when the signal comes.
TEST(Sigint, MervantoEndsAt255AndKeepsWhatItWrote) {
    TempDir dir;
    const std::string tiles = Pattern(32768 * 32, 4);
    const std::string full = hardening::TileText("in.sms", tiles);
    WriteFile(dir.File("in.sms"), tiles);
    ASSERT_EQ(::mkfifo(dir.File("out.s").c_str(), 0644), 0);
    testsupport::ProcessOptions o;
    o.program = MERVANTO_PATH;
    o.args = {"32768", "in.sms", "out.s"};
    o.cwd = dir.path();
    testsupport::RunningProcess child = testsupport::StartProcess(o);
    const int fifo = ::open(dir.File("out.s").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);

    std::string received;
    // Reads what is there, up to `limit` bytes in all; true at the end.
    auto drain = [&](size_t limit) {
        char buf[65536];
        while (received.size() < limit) {
            ssize_t n = ::read(fifo, buf, std::min(sizeof buf, limit - received.size()));
            if (n > 0) {
                received.append(buf, static_cast<size_t>(n));
                continue;
            }
            return n == 0;  // end: no writer left
        }
        return false;
    };
    // Then the test stops reading: the pipe fills and the converter waits
    // in a write.
    testsupport::WaitFor(
        "200000 bytes of MERVANTO's text in the pipe",
        [&](std::string& seen) {
            drain(200000);
            seen = std::to_string(received.size()) + " bytes";
            return received.size() >= 200000;
        },
        20000, std::source_location::current(), 1);
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    const ProcessResult r = testsupport::FinishProcess(child);
    // The converter's end closes its side: what it wrote can all be read.
    testsupport::WaitFor(
        "the end of MERVANTO's text",
        [&](std::string& seen) {
            seen = std::to_string(received.size()) + " bytes";
            return drain(full.size() + 1);
        },
        20000, std::source_location::current(), 1);
    ::close(fifo);

    ASSERT_TRUE(r.exited) << testsupport::Ending(r);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_LT(received.size(), full.size()) << "the run ended before the signal came";
    EXPECT_TRUE(full.compare(0, received.size(), received) == 0) << "not the beginning of the text";
}

// --- standard output closed or a pipe whose reader is gone ---------------

// Starts the program in `cwd` with its standard output closed, or as a
// pipe the test reads.
testsupport::RunningProcess Start(const std::string& program, std::vector<std::string> args, const std::string& cwd,
                                  bool closeStdout, bool ignoreSigpipe = false) {
    testsupport::ProcessOptions o;
    o.program = program;
    o.args = std::move(args);
    o.cwd = cwd;
    o.closeStdout = closeStdout;
    o.ignoreSigpipe = ignoreSigpipe;
    return testsupport::StartProcess(o);
}

// Ended as a Unix tool does when its output is gone: by SIGPIPE or with a
// non-zero status, promptly, and not by a crash.
void ExpectFailedOutput(const ProcessResult& r) {
    EXPECT_FALSE(r.timedOut) << "did not end in time";
    if (r.exited) {
        EXPECT_NE(r.exitCode, 0) << "reported success";
    } else {
        EXPECT_EQ(r.signal, SIGPIPE) << testsupport::Ending(r);
    }
}

TEST(BrokenPipe, QuorveltEndsPromptlyAndNeverWithSuccess) {
    for (bool ignoreSigpipe : {false, true}) {
        SCOPED_TRACE(ignoreSigpipe ? "SIGPIPE ignored" : "SIGPIPE default");
        TempDir dir;
        WriteFile(dir.File("bin.dat"), "");
        WriteFile(dir.File("patch.qp"), ManyChunks());
        testsupport::RunningProcess child =
            Start(QUORVELT_PATH, {"bin.dat", "patch.qp"}, dir.path(), false, ignoreSigpipe);
        char first = 0;
        ASSERT_EQ(::read(child.outFd, &first, 1), 1);  // as "| head -c 1" does
        ::close(child.outFd);
        child.outFd = -1;
        const ProcessResult r = testsupport::FinishProcess(child, 10000);
        ExpectFailedOutput(r);
        if (ignoreSigpipe) {
            EXPECT_TRUE(r.exited) << testsupport::Ending(r);
        }
    }
}

TEST(ClosedStdout, QuorveltFailsAndLeavesTheBinaryFileAlone) {
    TempDir dir;
    WriteFile(dir.File("bin.dat"), "0123456789");
    const std::string patch = hardening::PatchHeader() + Chunk(2, "abc");
    WriteFile(dir.File("patch.qp"), patch);
    testsupport::RunningProcess child = Start(QUORVELT_PATH, {"bin.dat", "patch.qp"}, dir.path(), true);
    ExpectFailedOutput(testsupport::FinishProcess(child, 10000));
    // The lines go nowhere; above all they must not go into a file.
    const std::string binary = ReadFile(dir.File("bin.dat")).value_or("");
    EXPECT_TRUE(binary == "0123456789" || binary == "01abc56789") << binary;
    EXPECT_EQ(ReadFile(dir.File("patch.qp")), patch);
}

TEST(ClosedStdout, MervantoNeverWritesItsReportIntoAFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool failing;  // ends with a report or the usage lines
    };
    const std::string tiles = Pattern(80, 2);  // two tiles and a half
    for (const Case& c : {Case{"usage", {"3"}, true}, Case{"short input", {"3", "in.sms", "out.s"}, true},
                          Case{"complete", {"2", "in.sms", "out.s"}, false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir.File("in.sms"), tiles);
        testsupport::RunningProcess child = Start(MERVANTO_PATH, c.args, dir.path(), true);
        const ProcessResult r = testsupport::FinishProcess(child, 10000);
        if (c.failing) {
            ExpectFailedOutput(r);
        } else {
            EXPECT_TRUE(r.exited && r.exitCode == 0) << "a run that writes nothing to standard output succeeds";
        }
        EXPECT_EQ(ReadFile(dir.File("in.sms")), tiles);
        const std::string full = hardening::TileText("in.sms", tiles.substr(0, 64));
        const std::string out = ReadFile(dir.File("out.s")).value_or("");
        EXPECT_TRUE(full.compare(0, out.size(), out) == 0 && out.size() <= full.size()) << out;
    }
}

}  // namespace
