#include "mtool/patch_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "mtool/io.h"
#include "mtool/report.h"

namespace mtool {

namespace {

// The file `name` leads to, opened to be locked; false when it is no
// existing regular file that may be read. The lock needs no more than
// reading: flock takes any open file.
bool OpenToLock(const std::string& name, rt::File& file) {
    if (name == kStandardStream) return false;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    return file.fd >= 0;
}

void CloseLock(rt::File& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}

}  // namespace

PatchLocks::PatchLocks(std::initializer_list<LockWanted> files) {
    for (bool all = false; !all;) {
        all = true;
        for (const LockWanted& wanted : files) {
            rt::File file;
            if (!OpenToLock(wanted.name, file)) continue;
            // A file named twice (refused later as an output over an input)
            // is locked once: a second lock would wait for the first.
            if (std::any_of(held_.begin(), held_.end(), [&](const rt::File& h) { return rt::SameFile(h, file); })) {
                CloseLock(file);
                continue;
            }
            const bool busy = rt::TryLockFile(file, wanted.kind) == rt::Lock::kBusy;
            if (busy) {
                ReleaseAll();
                Report("", std::string(rt::kWaitingBefore) + wanted.name + std::string(rt::kWaitingAfter));
                rt::WaitLockFile(file, wanted.kind);
            }
            // Locked, but perhaps on a file that was replaced meanwhile.
            const bool replaced = !rt::SameFile(file, wanted.name.c_str());
            if (busy || replaced) {
                CloseLock(file);
                ReleaseAll();
                all = false;
                break;
            }
            held_.push_back(file);
        }
    }
}

PatchLocks::~PatchLocks() { ReleaseAll(); }

void PatchLocks::ReleaseAll() {
    for (rt::File& file : held_) CloseLock(file);
    held_.clear();
}

}  // namespace mtool
