// Running programs as child processes in tests.
//
// RunProcess starts a program with arguments, a working folder, additions
// to the environment and optional standard input, and collects everything it
// writes to standard output and standard error, with its exit code or the
// signal that ended it. StartProcess/FinishProcess split that in two for
// tests that act on the running child (send it a signal, say). RunInChild
// runs a function in a forked copy of the test process the same way.
//
// Every time limit here is scaled by MT_TEST_TIME_SCALE (tests/support/
// wait.h). A child that outlives its limit is killed and, unless the caller
// said otherwise (a probe that is simply tried again), the test fails with a
// message naming it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProcessOptions {
    std::string program;                                   // path of the executable
    std::vector<std::string> args;                         // argv[1] onwards; argv[0] is `program`
    std::string cwd;                                       // working folder; empty keeps the test's
    std::vector<std::pair<std::string, std::string>> env;  // set in the child
    std::optional<std::string> stdinData;                  // standard input; none: /dev/null
    bool dropPrivileges = false;     // when root: run as user and group 65534, from UnprivilegedProgram's copy
    int timeoutMs = 30000;           // then the child is killed (SIGKILL)
    bool timeoutFails = true;        // running out of time fails the test
    std::vector<std::string> unset;  // removed from the child's environment
    bool closeStdout = false;        // the child starts with standard output closed
    bool ignoreSigpipe = false;      // the child starts with SIGPIPE ignored
    std::string terminal;  // a terminal (a pty's other end) for standard output, in a session of the child's own
};

struct ProcessResult {
    std::string out;
    std::string err;
    bool exited = false;  // ended through exit; exitCode is valid
    int exitCode = -1;
    int signal = 0;  // the signal that ended it, else 0
    bool timedOut = false;
};

// How the child ended, for failure messages: "exited with code 2", "ended
// by signal 11", "killed after running out of time".
std::string Ending(const ProcessResult& result);

struct RunningProcess {
    std::string program;  // for messages
    bool timeoutFails = true;
    pid_t pid = -1;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    std::optional<std::string> stdinData;
};

ProcessResult RunProcess(const ProcessOptions& options);

// Starts the child; standard input is written by FinishProcess.
RunningProcess StartProcess(const ProcessOptions& options);
// Feeds standard input, collects the output and waits for the child's end.
ProcessResult FinishProcess(RunningProcess& child, int timeoutMs = 30000);

// How a started child has ended ("exited with code 2"), without collecting
// it: FinishProcess still gives its output. Empty while it runs.
std::string EndingSoFar(const RunningProcess& child);

// Runs `body` in a forked child (in folder `cwd` unless empty) with standard
// output and error collected; the child exits with body's result.
ProcessResult RunInChild(const std::function<int()>& body, const std::string& cwd = {}, int timeoutMs = 30000);

// Runs `check` in a forked child as an unprivileged user (nobody) when the
// tests run as root, so that permission bits apply, else as the current
// user; the child's exit code (the check's result), or -1 when it did not
// exit.
int RunUnprivileged(const std::function<int()>& check);

// Waits until process `pid` has a handler installed for `signal` (as shown
// in /proc/<pid>/status). False when it ends or the time runs out first.
bool WaitUntilCatching(pid_t pid, int signal, int timeoutMs = 10000);

// The state letter of process `pid` in /proc/<pid>/stat: 'R' running, 'S'
// sleeping (waiting in a read, a write, a poll), ...; '?' when it is gone.
char ProcessState(pid_t pid);

// True while process `pid` sleeps in the system call `number` (SYS_read,
// say: waiting for a pipe), on its descriptor `fd` unless that is -1, as
// /proc/<pid>/syscall shows.
bool WaitsIn(pid_t pid, long number, int fd = -1);

// Starts the program, sends it SIGINT once it has its handler for it, and
// collects the result; nullopt (and the child killed) when it never catches
// SIGINT.
std::optional<ProcessResult> RunAndInterrupt(const ProcessOptions& options);

// How a test uses its temporary folder.
enum class FolderUse {
    // The test's own files: the folder is readable and searchable by
    // everyone, so that a child without privileges can work below it.
    kFiles,
    // Also the current folder until the end of the scope, and writable by
    // everyone: for code that names its files relative to the current
    // folder, and for unprivileged children that meet only the permission
    // bits the test sets on the files.
    kWorkIn,
};

// A fresh folder under `base`, or under the system's temporary folder
// (TMPDIR, else /tmp) when `base` is empty, removed with all its contents at
// the end of its scope.
class TempDir {
  public:
    explicit TempDir(FolderUse use = FolderUse::kFiles, const std::string& base = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // The names of the entries in the folder, sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
    std::string previous_;  // the current folder before, for FolderUse::kWorkIn
};

// A folder on a file system held in memory (/dev/shm, when it is one that
// may be written), for sparse files of gigabytes: there a read of a hole
// takes no page of its own, where a disk file system fills the page cache
// with zeros first, which takes seconds. Empty when there is none.
std::string MemoryFolder();

// The path from which a child without privileges can start `program`. The
// build may lie under a folder that only root may enter (as mktemp -d makes
// them), so when the tests run as root this is a copy, made once per test
// process in a folder of its own under the system's temporary folder and
// removed at its end; otherwise `program` itself. A temporary folder that
// other users cannot reach is a test failure. StartProcess runs every child
// with dropPrivileges from here.
std::string UnprivilegedProgram(const std::string& program);

// True when every folder from the root down to `path` may be searched by
// other users, so that a child without privileges can reach it.
bool ReachableByOthers(const std::string& path);

// True when `text` is exactly one run-time error report for `code`:
// "Runtime error NNN at SSSS:OOOO." and CR LF.
bool IsRunErrorReport(const std::string& text, int code);

// Runs the program with `args` in folder `dir`. With `dropPrivileges`, as an
// unprivileged user; a folder the user cannot reach is a test failure.
ProcessResult RunTool(const std::string& program, const TempDir& dir, std::vector<std::string> args,
                      bool dropPrivileges = false);

// Whole-file helpers; ReadFile gives nullopt when the file cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// A copy of `from` at `to` with the given permission bits.
void CopyFile(const std::string& from, const std::string& to, unsigned mode);

}  // namespace testsupport
