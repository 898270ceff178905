#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"
#include "tests/support/run_process.h"

namespace {

using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(ErrorNumbers, FromErrno) {
    struct Case {
        int err;
        int number;
    };
    for (Case c : {Case{ENOTDIR, 3}, Case{EMFILE, 4}, Case{ENFILE, 4}, Case{EACCES, 5}, Case{EPERM, 5}, Case{EROFS, 5},
                   Case{ETXTBSY, 5}, Case{EISDIR, 5}, Case{EBUSY, 5}, Case{ENOSPC, 101}, Case{EDQUOT, 101},
                   Case{EFBIG, 101}, Case{EIO, 162}, Case{EBADF, EBADF}, Case{ESPIPE, ESPIPE}, Case{EINVAL, EINVAL},
                   Case{ENAMETOOLONG, ENAMETOOLONG}, Case{ELOOP, ELOOP}}) {
        EXPECT_EQ(rt::ErrorNumberFor(c.err, nullptr), c.number) << "errno " << c.err;
    }
}

TEST(ErrorNumbers, MissingFileIs2AndMissingFolderIs3) {
    TempDir dir;
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, dir.File("absent.bin").c_str()), 2);
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, "absent.bin"), 2);
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, dir.File("nodir/absent.bin").c_str()), 3);
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, dir.File("a/b/absent.bin").c_str()), 3);
}

TEST(RunErrorReport, TextHasThreeDigitsAndAHexPlace) {
    struct Case {
        int code;
        rt::Place place;
        std::string_view text;
    };
    for (Case c : {Case{2, {0x1A2B, 0x0040}, "Runtime error 002 at 1A2B:0040."},
                   Case{100, {0, 0}, "Runtime error 100 at 0000:0000."},
                   Case{162, {0xFFFF, 0xABCD}, "Runtime error 162 at FFFF:ABCD."},
                   Case{29, {0x00F0, 0x0007}, "Runtime error 029 at 00F0:0007."}}) {
        char line[40];
        rt::FormatRunError(c.code, c.place, line);
        EXPECT_EQ(std::string_view(line), c.text);
    }
}

TEST(RunErrorReport, PlaceNamesTheCallSite) {
    rt::Place a = rt::PlaceOf(std::source_location::current());
    rt::Place b = rt::PlaceOf(std::source_location::current());
    EXPECT_EQ(a.segment, b.segment);
    EXPECT_EQ(b.offset, a.offset + 1);
}

TEST(RunErrorReport, StopsAfterTheConsoleTextWithTheNumberAsExitCode) {
    ProcessResult r = RunInChild([] {
        rt::ConsoleLine("before");
        rt::RunError(5, rt::Place{0x1234, 0x0056});
        return 0;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, "before\r\nRuntime error 005 at 1234:0056.\r\n");
}

TEST(BreakExit, SigintEndsWith255AndNoReport) {
    ProcessResult r = RunInChild([] {
        rt::InstallBreakExit();
        ::raise(SIGINT);
        rt::ConsoleLine("not reached");
        return 0;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "");
}

TEST(Decimal, Text) {
    struct Case {
        int32_t value;
        std::string_view text;
    };
    for (Case c : {Case{0, "0"}, Case{7, "7"}, Case{-1, "-1"}, Case{4096, "4096"}, Case{-60, "-60"},
                   Case{INT32_MAX, "2147483647"}, Case{INT32_MIN, "-2147483648"}}) {
        rt::DecimalText text = rt::Decimal(c.value);
        EXPECT_EQ(text.view(), c.text);
    }
}

TEST(ConsoleLine, PiecesMakeOneLineWithCrLf) {
    ProcessResult r = RunInChild([] {
        rt::ConsoleLine({"Padding ", rt::Decimal(60).view(), "bytes"});
        rt::ConsoleLine("");
        rt::ConsoleLine(std::string(10000, 'x'));
        return 0;
    });
    EXPECT_EQ(r.out, "Padding 60bytes\r\n\r\n" + std::string(10000, 'x') + "\r\n");
}

// Text for a file stays in the buffer until it is full or the file is closed;
// a stop through the report loses what the buffer still holds.
TEST(TextFile, BufferIsWrittenWhenFullAndOnCloseButNotOnAStop) {
    TempDir dir;
    const std::string name = dir.File("out.txt");
    static rt::TextFile out;

    ProcessResult small = RunInChild([&] {
        rt::CreateText(out, name.c_str());
        rt::WriteLine(out, "line");
        rt::RunError(101, rt::Place{0, 0});
        return 0;
    });
    EXPECT_EQ(small.exitCode, 101);
    EXPECT_EQ(ReadFile(name), "");

    const std::string block(out.buffer.size() - 2, 'a');
    ProcessResult full = RunInChild([&] {
        rt::CreateText(out, name.c_str());
        rt::WriteLine(out, block);   // exactly fills the buffer
        rt::WriteLine(out, "next");  // does not fit: the full buffer goes first
        rt::RunError(101, rt::Place{0, 0});
        return 0;
    });
    EXPECT_EQ(full.exitCode, 101);
    EXPECT_EQ(ReadFile(name), block + "\r\n");

    ProcessResult closed = RunInChild([&] {
        rt::CreateText(out, name.c_str());
        rt::WriteLine(out, block);
        rt::WriteText(out, "next");
        rt::WriteLine(out, "");
        rt::CloseText(out);
        return 0;
    });
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_EQ(ReadFile(name), block + "\r\nnext\r\n");

    // Text longer than the whole buffer goes straight to the file, in order.
    const std::string huge(out.buffer.size() * 2 + 5, 'z');
    ProcessResult longText = RunInChild([&] {
        rt::CreateText(out, name.c_str());
        rt::WriteText(out, "head");
        rt::WriteLine(out, huge);
        rt::CloseText(out);
        return 0;
    });
    EXPECT_EQ(longText.exitCode, 0);
    EXPECT_EQ(ReadFile(name), "head" + huge + "\r\n");
}

// The checked operations stop with the number that the failure maps to; the
// report names the caller's line.
TEST(Files, FailuresStopWithTheirNumbers) {
    TempDir dir;
    WriteFile(dir.File("short.bin"), "abc");
    ::mkdir(dir.File("folder").c_str(), 0755);
    struct Case {
        const char* what;
        std::function<void()> op;
        int code;
    };
    static rt::File f;
    std::vector<Case> cases = {
        {"missing file", [&] { rt::Open(f, dir.File("none.bin").c_str()); }, 2},
        {"missing folder", [&] { rt::Open(f, dir.File("none/x.bin").c_str()); }, 3},
        {"create in missing folder", [&] { rt::Create(f, dir.File("none/x.bin").c_str()); }, 3},
        // Not a missing folder: the system's own number is passed on.
        {"name too long", [&] { rt::Open(f, dir.File(std::string(300, 'n')).c_str()); }, ENAMETOOLONG},
        {"folder as file", [&] { rt::Open(f, dir.File("folder").c_str()); }, 5},
        {"short read",
         [&] {
             rt::Open(f, dir.File("short.bin").c_str());
             std::array<uint8_t, 4> buf{};
             rt::ReadBlock(f, buf);
         },
         100},
        {"disk full",
         [&] {
             rt::Open(f, "/dev/full");
             std::array<uint8_t, 4> buf{};
             rt::WriteBlock(f, buf);
         },
         101},
        {"position of a pipe",
         [&] {
             int fds[2];
             if (::pipe(fds) != 0) return;
             f.fd = fds[0];
             rt::FilePos(f);
         },
         ESPIPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult r = RunInChild([&] {
            c.op();
            return 0;
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(testsupport::IsRunErrorReport(r.out, c.code)) << r.out;
    }
}

TEST(Files, ReadWriteSizeAndPosition) {
    TempDir dir;
    const std::string name = dir.File("data.bin");
    rt::File f;
    rt::Create(f, name.c_str());
    std::array<uint8_t, 5> data = {1, 2, 3, 4, 5};
    rt::WriteBlock(f, data);
    rt::Seek(f, 1);
    EXPECT_EQ(rt::FileSize(f), 5);
    EXPECT_EQ(rt::FilePos(f), 1);  // asking for the size leaves the position
    EXPECT_TRUE(rt::BeforeEnd(f));
    std::array<uint8_t, 4> back{};
    rt::ReadBlock(f, back);
    EXPECT_EQ(back, (std::array<uint8_t, 4>{2, 3, 4, 5}));
    EXPECT_FALSE(rt::BeforeEnd(f));
    rt::Close(f);
    EXPECT_EQ(f.fd, -1);

    // A read-only file cannot be opened: inputs are opened for writing too.
    if (::geteuid() != 0) {
        ::chmod(name.c_str(), 0444);
        EXPECT_EQ(rt::TryOpen(f, name.c_str()), 5);
    }
    EXPECT_EQ(rt::TryOpen(f, dir.File("none").c_str()), 2);

    // Create replaces the old contents.
    rt::Create(f, dir.File("data2.bin").c_str());
    rt::WriteBlock(f, data);
    rt::Close(f);
    rt::Create(f, dir.File("data2.bin").c_str());
    rt::Close(f);
    EXPECT_EQ(ReadFile(dir.File("data2.bin")), "");
}

// A created file gets the permission bits 0666 less the umask.
TEST(Files, CreateGivesMode0666LessTheUmask) {
    TempDir dir;
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        const std::string name = dir.File("made" + std::to_string(mask));
        ProcessResult r = RunInChild([&] {
            ::umask(mask);
            rt::File f;
            rt::Create(f, name.c_str());
            rt::Close(f);
            return 0;
        });
        ASSERT_EQ(r.exitCode, 0) << r.out;
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << "umask " << mask;
    }
}

// A block read gathers what a pipe delivers in pieces; only the end of the
// data makes it short.
TEST(Files, BlockReadGathersPieces) {
    ProcessResult r = RunInChild([] {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        if (::fork() == 0) {
            // The writer: three pieces with pauses, then the end of the data
            // two bytes into the second block.
            ::close(fds[0]);
            for (std::string_view piece : {"ab", "cd", "efgh"}) {
                if (::write(fds[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) ::_exit(1);
                ::usleep(20000);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        rt::File f{fds[0]};
        std::array<uint8_t, 6> buf{};
        rt::ReadBlock(f, buf);
        rt::ConsoleLine(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
        rt::ReadBlock(f, buf);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.out.substr(0, 8), "abcdef\r\n");
    EXPECT_TRUE(testsupport::IsRunErrorReport(r.out.substr(8), 100)) << r.out;
}

TEST(Files, InjectedFailureHitsTheNthOperation) {
    TempDir dir;
    const std::string name = dir.File("x.bin");
    WriteFile(name, "abcdef");
    ProcessResult r = RunInChild([&] {
        rt::File f;
        rt::InjectFailure(3, EIO);
        rt::Open(f, name.c_str());  // 1
        std::array<uint8_t, 2> buf{};
        rt::ReadBlock(f, buf);  // 2
        rt::ConsoleLine("read one");
        rt::ReadBlock(f, buf);  // 3: fails
        rt::ConsoleLine("not reached");
        return 0;
    });
    EXPECT_EQ(r.exitCode, 162);
    EXPECT_EQ(r.out.substr(0, 10), "read one\r\n");
    EXPECT_TRUE(testsupport::IsRunErrorReport(r.out.substr(10), 162)) << r.out;
}

}  // namespace
