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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error_numbers.h"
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
    for (Case c :
         {Case{ENOTDIR, rt::kPathNotFound}, Case{EMFILE, rt::kTooManyOpenFiles}, Case{ENFILE, rt::kTooManyOpenFiles},
          Case{EACCES, rt::kAccessDenied}, Case{EPERM, rt::kAccessDenied}, Case{EROFS, rt::kAccessDenied},
          Case{ETXTBSY, rt::kAccessDenied}, Case{EISDIR, rt::kAccessDenied}, Case{EBUSY, rt::kAccessDenied},
          Case{ENOSPC, rt::kShortWrite}, Case{EDQUOT, rt::kShortWrite}, Case{EFBIG, rt::kShortWrite},
          Case{EIO, rt::kDeviceFailure}, Case{EBADF, EBADF}, Case{ESPIPE, rt::kIllegalSeek}, Case{EINVAL, EINVAL},
          Case{ENAMETOOLONG, rt::kNameTooLong}, Case{ELOOP, ELOOP}}) {
        EXPECT_EQ(rt::ErrorNumberFor(c.err, nullptr), c.number) << "errno " << c.err;
    }
}

TEST(ErrorNumbers, MissingFileIs2AndMissingFolderIs3) {
    TempDir dir;
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, dir.File("absent.bin").c_str()), rt::kFileNotFound);
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, "absent.bin"), rt::kFileNotFound);
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, dir.File("nodir/absent.bin").c_str()), rt::kPathNotFound);
    EXPECT_EQ(rt::ErrorNumberFor(ENOENT, dir.File("a/b/absent.bin").c_str()), rt::kPathNotFound);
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
    rt::Place a = rt::PlaceOf(rt::Here::current());
    rt::Place b = rt::PlaceOf(rt::Here::current());
    EXPECT_EQ(a.segment, b.segment);
    EXPECT_EQ(b.offset, a.offset + 1);
}

TEST(RunErrorReport, StopsAfterTheConsoleTextWithTheNumberAsExitCode) {
    ProcessResult r = RunInChild([] {
        rt::ConsoleLine("before");
        rt::RunError(rt::kAccessDenied, rt::Failure{}, rt::Place{0x1234, 0x0056});
        return 0;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, rt::kAccessDenied);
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
    EXPECT_EQ(r.exitCode, rt::kBreakExitCode);
    EXPECT_EQ(r.out, "");
}

TEST(Decimal, Text) {
    struct Case {
        int64_t value;
        int minDigits;
        std::string_view text;
    };
    for (Case c : {Case{0, 1, "0"}, Case{7, 1, "7"}, Case{-1, 1, "-1"}, Case{100, 1, "100"}, Case{4096, 1, "4096"},
                   Case{-60, 1, "-60"}, Case{INT32_MAX, 1, "2147483647"}, Case{INT32_MIN, 1, "-2147483648"},
                   Case{INT64_MAX, 1, "9223372036854775807"}, Case{INT64_MIN, 1, "-9223372036854775808"},
                   Case{2, 3, "002"}, Case{0, 3, "000"}, Case{255, 3, "255"}, Case{4096, 3, "4096"},
                   Case{-7, 3, "-007"}, Case{5, 0, "5"}, Case{1, 25, "0000000000000000001"}}) {
        rt::DecimalText text = rt::Decimal(c.value, c.minDigits);
        EXPECT_EQ(text.view(), c.text) << c.value << " " << c.minDigits;
    }
}

TEST(EscapedText, ControlCodesAndWithHighBytesTheUpperHalfBecomeEscapes) {
    const std::string_view text("a\\b\r\n\t\x00\x1F\x7F\x80\xE9~ ", 13);
    EXPECT_EQ(rt::EscapedText(text), "a\\\\b\\r\\n\\x09\\x00\\x1F\\x7F\x80\xE9~ ");
    EXPECT_EQ(rt::EscapedText(text, true), "a\\\\b\\r\\n\\x09\\x00\\x1F\\x7F\\x80\\xE9~ ");
    EXPECT_EQ(rt::EscapedText(""), "");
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
        rt::RunError(rt::kShortWrite, rt::Failure{}, rt::Place{0, 0});
        return 0;
    });
    EXPECT_EQ(small.exitCode, rt::kShortWrite);
    EXPECT_EQ(ReadFile(name), "");

    const std::string block(out.buffer.size() - 2, 'a');
    ProcessResult full = RunInChild([&] {
        rt::CreateText(out, name.c_str());
        rt::WriteLine(out, block);   // exactly fills the buffer
        rt::WriteLine(out, "next");  // does not fit: the full buffer goes first
        rt::RunError(rt::kShortWrite, rt::Failure{}, rt::Place{0, 0});
        return 0;
    });
    EXPECT_EQ(full.exitCode, rt::kShortWrite);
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
        {"missing file", [&] { rt::Open(f, dir.File("none.bin").c_str()); }, rt::kFileNotFound},
        {"missing folder", [&] { rt::Open(f, dir.File("none/x.bin").c_str()); }, rt::kPathNotFound},
        {"create in missing folder", [&] { rt::Create(f, dir.File("none/x.bin").c_str()); }, rt::kPathNotFound},
        // Not a missing folder: the system's own number is passed on.
        {"name too long", [&] { rt::Open(f, dir.File(std::string(300, 'n')).c_str()); }, rt::kNameTooLong},
        {"folder as file", [&] { rt::Open(f, dir.File("folder").c_str()); }, rt::kAccessDenied},
        {"short read",
         [&] {
             rt::Open(f, dir.File("short.bin").c_str());
             std::array<uint8_t, 4> buf{};
             rt::ReadBlock(f, buf);
         },
         rt::kShortRead},
        {"disk full",
         [&] {
             rt::Open(f, "/dev/full");
             std::array<uint8_t, 4> buf{};
             rt::WriteBlock(f, buf);
         },
         rt::kShortWrite},
        {"position of a pipe",
         [&] {
             int fds[2];
             if (::pipe(fds) != 0) return;
             f.fd = fds[0];
             rt::FilePos(f);
         },
         rt::kIllegalSeek},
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
    EXPECT_EQ(rt::FilePos(f), 5);
    EXPECT_FALSE(rt::BeforeEnd(f));
    rt::Close(f);
    rt::Open(f, name.c_str());
    std::array<uint8_t, 1> first{};
    rt::ReadBlock(f, first);
    EXPECT_EQ(first[0], 1);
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
        EXPECT_EQ(rt::TryOpen(f, name.c_str()), rt::kAccessDenied);
    }
    EXPECT_EQ(rt::TryOpen(f, dir.File("none").c_str()), rt::kFileNotFound);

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
    EXPECT_EQ(r.exitCode, rt::kShortRead);
    EXPECT_EQ(r.out.substr(0, 8), "abcdef\r\n");
    EXPECT_TRUE(testsupport::IsRunErrorReport(r.out.substr(8), rt::kShortRead)) << r.out;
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
    EXPECT_EQ(r.exitCode, rt::kDeviceFailure);
    EXPECT_EQ(r.out.substr(0, 10), "read one\r\n");
    EXPECT_TRUE(testsupport::IsRunErrorReport(r.out.substr(10), 162)) << r.out;
}

// --- The stop path and the harness seams ---------------------------------

struct Stopped {
    int code;
};
std::string g_captured;
int Capture(std::string_view bytes) {
    g_captured.append(bytes);
    return 0;
}
[[noreturn]] void ThrowStopped(int code) { throw Stopped{code}; }

// Seams that a harness sets for in-process runs, undone at the end of the
// scope.
struct InProcess {
    InProcess() {
        g_captured.clear();
        rt::SetConsoleSink(Capture);
        rt::SetHaltHandler(ThrowStopped);
    }
    ~InProcess() {
        rt::SetHaltHandler(nullptr);
        rt::SetConsoleSink(nullptr);
    }
};

// Every stop reaches the halt handler with its exit code, the report having
// gone through the console sink; the program does not go on.
TEST(Halt, StopsReachTheHandlerAndTheReportTheSink) {
    InProcess seams;
    struct Case {
        const char* what;
        void (*stop)();
        int code;
        const char* out;
    };
    const Case cases[] = {
        {"report",
         [] {
             rt::RunError(rt::kShortRead, rt::Failure{}, rt::Place{0x0102, 0x0304});
         },
         rt::kShortRead, "Runtime error 100 at 0102:0304.\r\n"},
        {"break", [] { rt::BreakExit(); }, rt::kBreakExitCode, ""},
        {"halt", [] { rt::Halt(99); }, 99, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_captured.clear();
        int code = -1;
        try {
            rt::ConsoleLine({"before ", rt::AsName("a\x1b[2Jb\n")});
            c.stop();
            rt::ConsoleLine("not reached");
        } catch (const Stopped& stopped) {
            code = stopped.code;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(g_captured, std::string("before a?[2Jb?\r\n") + c.out);
    }
}

// A failing sink stops the program with the sink's number, as a failing
// standard output does.
TEST(Halt, AFailingSinkStopsWithItsNumber) {
    InProcess seams;
    rt::SetConsoleSink([](std::string_view) { return static_cast<int>(rt::kShortWrite); });
    int code = -1;
    try {
        rt::ConsoleLine("lost");
    } catch (const Stopped& stopped) {
        code = stopped.code;
    }
    EXPECT_EQ(code, rt::kShortWrite);
}

// End steps that say they ran on standard output; A and C are for a normal
// end only, B also for a failure, and S stops the program again with 5.
void Say(char c) { (void)!::write(STDOUT_FILENO, &c, 1); }
void StepA() { Say('A'); }
void StepB() { Say('B'); }
void StepC() { Say('C'); }
void StepS() {
    Say('S');
    rt::Halt(5);
}
void RegisterABC() {
    rt::AtExit(StepA, false);
    rt::AtExit(StepB, true);
    rt::AtExit(StepC, false);
}

// Every stop runs the end steps newest first: all of them for code 0, only
// those registered for failures otherwise, each at most once.
TEST(ExitSteps, StopsRunThemNewestFirstAndFailuresOnlyThoseForFailures) {
    struct Case {
        const char* what;
        void (*run)();
        int code;    // the exit code, or -1 when
        int signal;  // the signal ends the child
        const char* out;
    };
    const Case cases[] = {
        {"Halt(0)",
         [] {
             RegisterABC();
             rt::Halt(0);
         },
         0, 0, "CBA"},
        {"Halt(3)",
         [] {
             RegisterABC();
             rt::Halt(3);
         },
         3, 0, "B"},
        {"Ctrl+Break",
         [] {
             RegisterABC();
             rt::BreakExit();
         },
         rt::kBreakExitCode, 0, "B"},
        {"a run-time error",
         [] {
             RegisterABC();
             rt::RunError(rt::kShortRead, rt::Failure{}, rt::Place{1, 2});
         },
         rt::kShortRead, 0, "Runtime error 100 at 0001:0002.\r\nB"},
        {"a step that stops again is not run again, the older ones still run once",
         [] {
             rt::AtExit(StepB, true);
             rt::AtExit(StepA, false);
             rt::AtExit(StepS, true);
             rt::Halt(0);
         },
         5, 0, "SB"},
        {"steps already run by RunExitSteps are not run by the stop",
         [] {
             RegisterABC();
             rt::RunExitSteps(0);
             Say('-');
             rt::Halt(4);
         },
         4, 0, "CBA-"},
        {"a cleared table runs nothing",
         [] {
             RegisterABC();
             rt::ClearExitSteps();
             rt::Halt(0);
         },
         0, 0, ""},
        {"HaltBySignal ends by the signal after the failure steps",
         [] {
             RegisterABC();
             rt::HaltBySignal(SIGTERM);
         },
         -1, SIGTERM, "B"},
        {"a full table says so",
         [] {
             for (size_t i = 0; i < rt::kMaxExitSteps; ++i) {
                 if (!rt::AtExit(StepA, true)) rt::Halt(1);
             }
             rt::Halt(rt::AtExit(StepB, true) ? 1 : 0);
         },
         0, 0, "AAAAAAAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult r = RunInChild([&c] {
            c.run();
            return 99;
        });
        if (c.signal == 0) {
            ASSERT_TRUE(r.exited) << testsupport::Ending(r);
            EXPECT_EQ(r.exitCode, c.code);
        } else {
            EXPECT_EQ(r.signal, c.signal) << testsupport::Ending(r);
        }
        EXPECT_EQ(r.out, c.out);
    }
}

// HaltBySignal called from the signal's own handler (where the signal is
// blocked) still ends the program by that signal; under a harness's halt
// handler it hands over 128 + the signal instead.
TEST(ExitSteps, HaltBySignalFromAHandlerAndUnderAHarness) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(signal);
        const ProcessResult r = RunInChild([signal] {
            rt::AtExit(StepB, true);
            rt::InstallSignalStops();
            ::raise(signal);
            return 99;
        });
        EXPECT_EQ(r.signal, signal) << testsupport::Ending(r);
        EXPECT_EQ(r.out, "B");
    }
    // A signal ignored before (nohup) stays ignored.
    const ProcessResult ignored = RunInChild([] {
        ::signal(SIGHUP, SIG_IGN);
        rt::AtExit(StepB, true);
        rt::InstallSignalStops();
        ::raise(SIGHUP);
        return 7;
    });
    EXPECT_TRUE(ignored.exited && ignored.exitCode == 7) << testsupport::Ending(ignored);
    EXPECT_EQ(ignored.out, "");
    InProcess seams;
    int code = -1;
    try {
        rt::HaltBySignal(SIGHUP);
    } catch (const Stopped& stopped) {
        code = stopped.code;
    }
    EXPECT_EQ(code, 128 + SIGHUP);
}

// The table of open files follows opens and closes; CloseOpenFiles closes
// what a stop left open. What the table holds shows in its room: it takes
// kMaxOpenFiles files and refuses the next with 4, as too many open files do.
TEST(OpenFiles, TableFollowsOpensAndClosesTheRest) {
    TempDir dir;
    WriteFile(dir.File("a"), "a");
    const std::string name = dir.File("a");
    // Opens files until the table refuses one; how many it took.
    auto fillTable = [&name](std::vector<rt::File>& files) {
        files.assign(rt::kMaxOpenFiles + 1, rt::File{});
        size_t opened = 0;
        int result = 0;
        while (opened < files.size() && (result = rt::TryOpen(files[opened], name.c_str())) == 0) ++opened;
        EXPECT_EQ(result, rt::kTooManyOpenFiles);
        return opened;
    };
    rt::CloseOpenFiles();
    rt::File a, b, c;
    rt::Open(a, name.c_str());
    rt::Create(b, dir.File("b").c_str());
    EXPECT_NE(rt::TryOpen(c, dir.File("none").c_str()), 0);  // a failed open takes no place
    rt::Close(a);                                            // a close gives its place back
    std::vector<rt::File> files;
    EXPECT_EQ(fillTable(files), rt::kMaxOpenFiles - 1) << "only b holds a place";
    rt::CloseOpenFiles();
    EXPECT_EQ(::fcntl(b.fd, F_GETFD), -1) << "the descriptor is still open";
    EXPECT_EQ(::fcntl(files.front().fd, F_GETFD), -1) << "the descriptor is still open";
    EXPECT_EQ(fillTable(files), rt::kMaxOpenFiles) << "the table is empty again";
    rt::CloseOpenFiles();
}

// The file-size limit of the test seam stores what fits, then fails as a
// full disk does; it leaves pipes and devices alone.
TEST(Files, InjectedFileSizeLimit) {
    TempDir dir;
    rt::File f;
    rt::Create(f, dir.File("capped").c_str());
    rt::InjectFileSizeLimit(6);
    const std::string ten = "0123456789";
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(ten.data()), ten.size());
    EXPECT_EQ(rt::TryWriteBlock(f, bytes.first(4)), 0);
    EXPECT_EQ(rt::TryWriteBlock(f, bytes.first(4)), rt::kShortWrite);
    EXPECT_EQ(rt::TryWriteBlock(f, bytes.first(1)), rt::kShortWrite);
    rt::File null;
    rt::Open(null, "/dev/null");
    EXPECT_EQ(rt::TryWriteBlock(null, bytes), 0);
    rt::InjectFileSizeLimit(0);
    rt::Close(null);
    rt::Close(f);
    EXPECT_EQ(ReadFile(dir.File("capped")), "012301");
}

// A file that is not a regular file is opened only in the direction it is
// used; a regular file always for reading and writing.
TEST(Files, OnlyFilesThatAreNotRegularAreOpenedOneWay) {
    TempDir dir;
    WriteFile(dir.File("plain"), "x");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string pipeEnd = "/proc/self/fd/" + std::to_string(fds[0]);
    struct Case {
        std::string name;
        rt::Use use;
        int access;
    };
    const Case cases[] = {
        {dir.File("plain"), rt::Use::kRead, O_RDWR},
        {dir.File("plain"), rt::Use::kWrite, O_RDWR},
        {pipeEnd, rt::Use::kRead, O_RDONLY},
        {pipeEnd, rt::Use::kReadWrite, O_RDWR},
        {"/dev/null", rt::Use::kWrite, O_WRONLY},
        {"/dev/null", rt::Use::kRead, O_RDONLY},
        {dir.File("none"), rt::Use::kRead, -rt::kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::File f;
        const int result = rt::TryOpen(f, c.name.c_str(), c.use);
        if (c.access < 0) {
            EXPECT_EQ(result, -c.access);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(::fcntl(f.fd, F_GETFL) & O_ACCMODE, c.access);
        rt::Close(f);
    }
    // A folder is refused as before, whatever the use.
    rt::File f;
    EXPECT_EQ(rt::TryOpen(f, dir.path().c_str(), rt::Use::kRead), rt::kAccessDenied);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Files, SameFileAndLocks) {
    TempDir dir;
    WriteFile(dir.File("a"), "a");
    WriteFile(dir.File("b"), "b");
    ASSERT_EQ(::link(dir.File("a").c_str(), dir.File("hard").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.File("soft").c_str()), 0);
    rt::File a, hard, b;
    rt::Open(a, dir.File("a").c_str());
    rt::Open(hard, dir.File("hard").c_str());
    rt::Open(b, dir.File("b").c_str());
    EXPECT_TRUE(rt::SameFile(a, hard));
    EXPECT_FALSE(rt::SameFile(a, b));
    EXPECT_TRUE(rt::SameFile(a, dir.File("soft").c_str()));
    EXPECT_TRUE(rt::SameFile(a, (dir.path() + "/./a").c_str()));
    EXPECT_FALSE(rt::SameFile(a, dir.File("none").c_str()));

    // The lock belongs to the open file: a second open of the same file
    // finds it busy until the first is closed.
    EXPECT_EQ(rt::TryLockFile(a), rt::Lock::kLocked);
    EXPECT_EQ(rt::TryLockFile(hard), rt::Lock::kBusy);
    EXPECT_EQ(rt::TryLockFile(b), rt::Lock::kLocked);
    rt::Close(a);
    EXPECT_EQ(rt::TryLockFile(hard), rt::Lock::kLocked);
    rt::Close(hard);

    // Shared locks stand side by side; each keeps an exclusive one out, and
    // an exclusive one keeps them out.
    rt::File readers[2], writer;
    for (rt::File& f : readers) rt::Open(f, dir.File("b").c_str());
    rt::Open(writer, dir.File("b").c_str());
    rt::Close(b);
    EXPECT_EQ(rt::TryLockFile(readers[0], rt::LockKind::kShared), rt::Lock::kLocked);
    EXPECT_EQ(rt::TryLockFile(readers[1], rt::LockKind::kShared), rt::Lock::kLocked);
    EXPECT_EQ(rt::TryLockFile(writer), rt::Lock::kBusy);
    rt::Close(readers[0]);
    rt::Close(readers[1]);
    EXPECT_EQ(rt::TryLockFile(writer), rt::Lock::kLocked);
    rt::File late;
    rt::Open(late, dir.File("b").c_str());
    EXPECT_EQ(rt::TryLockFile(late, rt::LockKind::kShared), rt::Lock::kBusy);
    rt::Close(late);
    rt::Close(writer);
}

}  // namespace
