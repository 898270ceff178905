// The locks QUORVELT takes, taken by the patch commands too, so that mtool
// and QUORVELT never work on one file at once: a shared lock on the binary
// file that check and apply read (a QUORVELT run that patches it holds an
// exclusive one), and an exclusive one on an existing file that apply
// replaces (a QUORVELT run patching it is waited for, and one that starts
// meanwhile waits until the new file has the name).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/files.h"

namespace mtool {

struct LockWanted {
    const std::string& name;  // as the user gave it
    rt::LockKind kind;
};

class PatchLocks {
  public:
    // Takes every lock. While another program holds one that conflicts,
    // says so in QUORVELT's words ("mtool: Waiting for NAME, which another
    // program is patching.") and waits, holding none of the others, so that
    // two programs that wait for each other's files cannot both wait for
    // ever. Only existing regular files are locked: a name that leads
    // nowhere yet, a pipe or a device has nothing to wait for, and standard
    // input (`-`) is no name. A file replaced while it was waited for is
    // locked under its name again.
    explicit PatchLocks(std::initializer_list<LockWanted> files);
    ~PatchLocks();
    PatchLocks(const PatchLocks&) = delete;
    PatchLocks& operator=(const PatchLocks&) = delete;

  private:
    void ReleaseAll();
    std::vector<rt::File> held_;
};

}  // namespace mtool
