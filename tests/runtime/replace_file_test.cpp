// The one save routine: what each kind of target becomes, that no other
// name is ever left in the folder, and that stops take the temporary file
// with them.
#include "runtime/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "runtime/error_numbers.h"
#include "runtime/files.h"
#include "runtime/run_error.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kNew = "the new contents\n";

// The descriptors the process holds, so that a test can tell that nothing
// was left open.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

int Replace(const std::string& target, const std::string& bytes = kNew) {
    return rt::TryReplaceFile(target.c_str(), Bytes(bytes));
}

struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

unsigned ModeOf(const std::string& path) { return Lstat(path).st_mode & 07777; }

std::string LinkText(const std::string& path) {
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

using Names = std::vector<std::string>;

// The entries of a folder, sorted.
Names NamesIn(const std::string& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The usual mask, so that a new file's mode is known.
class ReplaceFile : public ::testing::Test {
  protected:
    void SetUp() override { mask_ = ::umask(022); }
    void TearDown() override {
        ::umask(mask_);
        rt::InjectFailure(0, 0);
        rt::InjectFileSizeLimit(0);
    }
    mode_t mask_ = 0;
};

TEST_F(ReplaceFile, EachKindOfTargetBecomesWhatItMust) {
    const size_t descriptorsBefore = OpenDescriptors();
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;  // makes what "out" is
        const char* target;
        int result;
        std::function<void(const TempDir&)> check;
        Names names;  // the folder afterwards
    };
    const Case cases[] = {
        {"a missing file: made with 0666 less the umask",
         [](const TempDir&) {},
         "out",
         0,
         [](const TempDir& d) {
             EXPECT_EQ(ReadFile(d.File("out")), kNew);
             EXPECT_EQ(ModeOf(d.File("out")), 0644u);
         },
         {"out"}},
        {"a regular file: a new file in its place, with its mode",
         [](const TempDir& d) { WriteFile(d.File("out"), "old", 0640); },
         "out",
         0,
         [](const TempDir& d) {
             EXPECT_EQ(ReadFile(d.File("out")), kNew);
             EXPECT_EQ(ModeOf(d.File("out")), 0640u);
         },
         {"out"}},
        {"a link to a file: the file is replaced, the link stays",
         [](const TempDir& d) {
             WriteFile(d.File("real"), "old", 0600);
             fs::create_symlink("real", d.File("out"));
         },
         "out",
         0,
         [](const TempDir& d) {
             EXPECT_EQ(LinkText(d.File("out")), "real");
             EXPECT_EQ(ReadFile(d.File("real")), kNew);
             EXPECT_EQ(ModeOf(d.File("real")), 0600u);
         },
         {"out", "real"}},
        {"a link to nothing: the file is made where it points",
         [](const TempDir& d) { fs::create_symlink("made", d.File("out")); },
         "out",
         0,
         [](const TempDir& d) {
             EXPECT_EQ(LinkText(d.File("out")), "made");
             EXPECT_EQ(ReadFile(d.File("made")), kNew);
         },
         {"made", "out"}},
        {"a chain of links, each relative to its own folder",
         [](const TempDir& d) {
             fs::create_directory(d.File("sub"));
             fs::create_symlink("sub/step", d.File("out"));
             fs::create_symlink("end", d.File("sub/step"));
         },
         "out",
         0,
         [](const TempDir& d) {
             EXPECT_EQ(LinkText(d.File("out")), "sub/step");
             EXPECT_EQ(LinkText(d.File("sub/step")), "end");
             EXPECT_EQ(ReadFile(d.File("sub/end")), kNew);
             EXPECT_EQ(NamesIn(d.File("sub")), (Names{"end", "step"}));
         },
         {"out", "sub"}},
        {"links in a ring: ELOOP, nothing written",
         [](const TempDir& d) {
             fs::create_symlink("ring", d.File("out"));
             fs::create_symlink("out", d.File("ring"));
         },
         "out",
         ELOOP,
         [](const TempDir&) {},
         {"out", "ring"}},
        {"a folder: refused with 5",
         [](const TempDir& d) { fs::create_directory(d.File("out")); },
         "out",
         rt::kAccessDenied,
         [](const TempDir& d) { EXPECT_TRUE(fs::is_directory(d.File("out"))); },
         {"out"}},
        {"a folder on the way that is not there: 3",
         [](const TempDir&) {},
         "none/out",
         rt::kPathNotFound,
         [](const TempDir&) {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        EXPECT_EQ(Replace(dir.File(c.target)), c.result);
        c.check(dir);
        EXPECT_EQ(dir.Names(), c.names);
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "a file was left open";
    }
}

TEST_F(ReplaceFile, AFifoGetsTheBytesAndStaysAFifo) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("out").c_str(), 0644), 0);
    // A link to the FIFO too: the end of the link is written in place.
    fs::create_symlink("out", dir.File("link"));
    for (const char* name : {"out", "link"}) {
        SCOPED_TRACE(name);
        std::string received;
        std::thread reader([&] {
            const int fd = ::open(dir.File("out").c_str(), O_RDONLY | O_CLOEXEC);
            char buf[256];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
                received.append(buf, static_cast<size_t>(n));
            if (fd >= 0) ::close(fd);
        });
        const int result = Replace(dir.File(name));
        reader.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(received, kNew);
        EXPECT_TRUE(S_ISFIFO(Lstat(dir.File("out")).st_mode));
        EXPECT_EQ(LinkText(dir.File("link")), "out");
        EXPECT_EQ(dir.Names(), (Names{"link", "out"}));
    }
}

// A character device stays the device. Where the tests may make devices
// (as root, who could rename over /dev/null itself), a copy of /dev/null in
// the test's folder; elsewhere /dev/null, which the tests cannot harm.
TEST_F(ReplaceFile, ADeviceIsWrittenWhereItIsAndNeverRenamedOver) {
    TempDir dir;
    const bool own = ::mknod(dir.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    const std::string device = own ? dir.File("null") : "/dev/null";
    const struct stat before = Lstat(device);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    EXPECT_EQ(Replace(device), 0);
    const struct stat after = Lstat(device);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(dir.Names(), own ? Names{"null"} : Names{});
}

// /dev/stdout leads through /proc/self/fd/1 to whatever standard output is:
// the pipe of the child's output, which receives the bytes, or a file that
// the shell opened (">>"), which gets them at its end and stays that file.
TEST_F(ReplaceFile, StandardOutputByNameGetsTheBytes) {
    const ProcessResult r = RunInChild([] { return Replace("/dev/stdout"); });
    ASSERT_TRUE(r.exited) << testsupport::Ending(r);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kNew);
    EXPECT_TRUE(S_ISLNK(Lstat("/dev/stdout").st_mode));

    TempDir dir;
    const std::string log = dir.File("log");
    WriteFile(log, "before\n");
    const ino_t inode = Lstat(log).st_ino;
    const ProcessResult appended = RunInChild([&log] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return 90;
        return Replace("/proc/self/fd/1");
    });
    EXPECT_TRUE(appended.exited && appended.exitCode == 0) << testsupport::Ending(appended) << appended.err;
    EXPECT_EQ(ReadFile(log), "before\n" + kNew);
    EXPECT_EQ(Lstat(log).st_ino, inode);
    EXPECT_EQ(dir.Names(), Names{"log"});
}

TEST_F(ReplaceFile, WhatMayNotBeWrittenIsRefusedAndLeftAsItWas) {
    TempDir dir;
    WriteFile(dir.File("ro"), "old", 0444);
    WriteFile(dir.File("rw"), "old", 0666);
    fs::create_directory(dir.File("shut"));
    WriteFile(dir.File("shut/rw"), "old", 0666);
    ::chmod(dir.File("shut").c_str(), 0555);
    ::chmod(dir.path().c_str(), 0777);
    // As a user who may write neither the read-only file nor the shut folder.
    struct Case {
        std::string target;
        int result;
    };
    const Case cases[] = {
        {dir.File("ro"), rt::kAccessDenied},
        {dir.File("shut/rw"), rt::kAccessDenied},
        {dir.File("shut/new"), rt::kAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(testsupport::RunUnprivileged([&c] { return Replace(c.target); }), c.result);
    }
    EXPECT_EQ(ReadFile(dir.File("ro")), "old");
    EXPECT_EQ(ModeOf(dir.File("ro")), 0444u);
    EXPECT_EQ(ReadFile(dir.File("shut/rw")), "old");
    ::chmod(dir.File("shut").c_str(), 0755);
    EXPECT_EQ(dir.Names(), (Names{"ro", "rw", "shut"}));
    EXPECT_EQ(NamesIn(dir.File("shut")), Names{"rw"});

    // A write that fails (a file-size limit) leaves no file, new or old.
    rt::InjectFileSizeLimit(4);
    EXPECT_EQ(Replace(dir.File("rw")), rt::kShortWrite);
    EXPECT_EQ(Replace(dir.File("new")), rt::kShortWrite);
    rt::InjectFileSizeLimit(0);
    EXPECT_EQ(ReadFile(dir.File("rw")), "old");
    EXPECT_EQ(dir.Names(), (Names{"ro", "rw", "shut"}));
}

// Whichever operation fails, the target is as it was and the folder holds
// nothing else: for a file that is replaced and for one that is made (whose
// commit links the new file as the target itself).
TEST_F(ReplaceFile, AFailureAtAnyStepLeavesTheFolderAsItWas) {
    const size_t descriptorsBefore = OpenDescriptors();
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "replacing" : "making");
        TempDir dir;
        const std::string target = dir.File("out");
        if (exists) WriteFile(target, "old", 0640);
        rt::InjectFailure(0, 0);
        ASSERT_EQ(Replace(target), 0);
        const long operations = rt::OperationCount();
        ASSERT_GE(operations, exists ? 10 : 6);
        for (long n = 1; n <= operations; ++n) {
            SCOPED_TRACE(n);
            if (exists) {
                WriteFile(target, "old", 0640);
            } else {
                fs::remove(target);
            }
            rt::InjectFailure(n, EIO);
            EXPECT_EQ(Replace(target), rt::kDeviceFailure);
            rt::InjectFailure(0, 0);
            EXPECT_EQ(ReadFile(target), exists ? std::optional<std::string>("old") : std::nullopt);
            EXPECT_EQ(dir.Names(), exists ? Names{"out"} : Names{});
            EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
        }
    }
}

// While a replacement runs, the old file is all there is; the nameless
// temporary file shows no name, the named fallback (where the file system
// refuses O_TMPFILE) one beside the target. A commit and an abandon both
// leave only the target.
TEST_F(ReplaceFile, NoOtherNameIsLeftAfterACommitOrAnAbandon) {
    const size_t descriptorsBefore = OpenDescriptors();
    // The fifth operation of replacing an existing file makes the temporary
    // one (after following links, the look-up and the probe's open and
    // close); EOPNOTSUPP there is the file system's refusal.
    constexpr long kCreate = 5;
    for (const bool named : {false, true}) {
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(testing::Message() << (named ? "named" : "nameless") << (commit ? ", commit" : ", abandon"));
            TempDir dir;
            WriteFile(dir.File("out"), "old", 0640);
            if (named) rt::InjectFailure(kCreate, EOPNOTSUPP);
            rt::Replacement replacement;
            ASSERT_EQ(rt::TryBeginReplace(replacement, dir.File("out").c_str()), 0);
            rt::InjectFailure(0, 0);
            EXPECT_EQ(replacement.nameless, !named);
            ASSERT_EQ(rt::TryWriteBlock(replacement.file, Bytes(kNew)), 0);
            EXPECT_EQ(ReadFile(dir.File("out")), "old");
            EXPECT_EQ(dir.Names(), (named ? Names{"out", "out.tmp"} : Names{"out"}));
            if (commit) {
                EXPECT_EQ(rt::TryCommitReplace(replacement), 0);
            } else {
                rt::AbandonReplace(replacement);
            }
            EXPECT_EQ(ReadFile(dir.File("out")), commit ? kNew : "old");
            EXPECT_EQ(ModeOf(dir.File("out")), 0640u);
            EXPECT_EQ(dir.Names(), Names{"out"});
            EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
        }
    }
}

// A new file (the editor's recovery files) never takes a name that is
// taken, by anything, at the start or while it is being written; a failure
// at any step leaves nothing.
TEST_F(ReplaceFile, ANewFileNeverTakesANameThatIsTaken) {
    const int kTaken = EEXIST;  // passed on as it is
    TempDir dir;
    ASSERT_EQ(rt::TryWriteNewFile(dir.File("free").c_str(), Bytes(kNew)), 0);
    EXPECT_EQ(ReadFile(dir.File("free")), kNew);
    EXPECT_EQ(ModeOf(dir.File("free")), 0644u);

    WriteFile(dir.File("file"), "old", 0640);
    fs::create_directory(dir.File("folder"));
    fs::create_symlink("file", dir.File("link"));
    fs::create_symlink("nowhere", dir.File("dangling"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    for (const char* name : {"file", "folder", "link", "dangling", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rt::TryWriteNewFile(dir.File(name).c_str(), Bytes(kNew)), kTaken);
        EXPECT_EQ(rt::LastFailureCause(), EEXIST);
    }
    EXPECT_EQ(ReadFile(dir.File("file")), "old");
    EXPECT_EQ(LinkText(dir.File("dangling")), "nowhere");
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
    EXPECT_EQ(dir.Names(), (Names{"dangling", "fifo", "file", "folder", "free", "link"}));

    // Taken while it is written: the commit leaves the other file alone,
    // with the nameless temporary file and with the named one.
    constexpr long kCreate = 2;  // the look-up, then the temporary file
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "nameless");
        TempDir race;
        if (named) rt::InjectFailure(kCreate, EOPNOTSUPP);
        rt::Replacement r;
        ASSERT_EQ(rt::TryBeginNewFile(r, race.File("new").c_str()), 0);
        rt::InjectFailure(0, 0);
        EXPECT_EQ(r.nameless, !named);
        ASSERT_EQ(rt::TryWriteBlock(r.file, Bytes(kNew)), 0);
        WriteFile(race.File("new"), "theirs", 0600);
        EXPECT_EQ(rt::TryCommitReplace(r), kTaken);
        EXPECT_EQ(ReadFile(race.File("new")), "theirs");
        EXPECT_EQ(race.Names(), Names{"new"});
    }

    TempDir failing;
    rt::InjectFailure(0, 0);
    ASSERT_EQ(rt::TryWriteNewFile(failing.File("new").c_str(), Bytes(kNew)), 0);
    const long operations = rt::OperationCount();
    for (long n = 1; n <= operations; ++n) {
        SCOPED_TRACE(n);
        fs::remove(failing.File("new"));
        rt::InjectFailure(n, EIO);
        EXPECT_EQ(rt::TryWriteNewFile(failing.File("new").c_str(), Bytes(kNew)), rt::kDeviceFailure);
        rt::InjectFailure(0, 0);
        EXPECT_EQ(failing.Names(), Names{});
    }
}

// A program stopped in the middle of a replacement leaves the old file and
// no other: Halt and a signal handler remove a named temporary file, and a
// nameless one leaves nothing even under SIGKILL.
TEST_F(ReplaceFile, AStopInTheMiddleLeavesOnlyTheOldFile) {
    struct Case {
        const char* what;
        bool named;
        std::function<void()> stop;
        int code;    // the exit code, or
        int signal;  // the signal that ends the child
    };
    const Case cases[] = {
        {"Halt", true, [] { rt::Halt(3); }, 3, 0},
        {"SIGTERM through the signal stops", true,
         [] {
             rt::InstallSignalStops();
             ::raise(SIGTERM);
         },
         -1, SIGTERM},
        {"SIGKILL", false, [] { ::raise(SIGKILL); }, -1, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir.File("out");
        WriteFile(target, "old");
        const ProcessResult r = RunInChild([&] {
            if (c.named) rt::InjectFailure(5, EOPNOTSUPP);
            rt::Replacement replacement;
            if (rt::TryBeginReplace(replacement, target.c_str()) != 0) return 90;
            if (rt::TryWriteBlock(replacement.file, Bytes(kNew)) != 0) return 91;
            if (fs::exists(target + ".tmp") != c.named) return 92;
            c.stop();
            return 93;
        });
        if (c.signal == 0) {
            ASSERT_TRUE(r.exited) << testsupport::Ending(r);
            EXPECT_EQ(r.exitCode, c.code);
        } else {
            EXPECT_EQ(r.signal, c.signal) << testsupport::Ending(r);
        }
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(dir.Names(), Names{"out"});
    }
}

}  // namespace
