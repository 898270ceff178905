// The file layer's own steps, shared by its source files (files.cpp,
// replace_file.cpp); programs use files.h and replace_file.h instead.
#pragma once

#include "runtime/files.h"

namespace rt::detail {

// Counts one file operation; true (with the errno to fail with) when the
// test seam asks this one to fail.
bool Injected(int& err);

// A failure of the system, with errno `err` met on `name` (nullptr: no
// name): its error number. It becomes the last failure's cause.
int SystemFailure(int err, const char* name);

// A failure that no system call reported (a short write, say).
int OwnFailure(int number, int cause = 0);

// Puts an open descriptor in the table of open files under `name`; false
// when the table is full.
bool Remember(int fd, const char* name);
// Takes a descriptor out of the table.
void Forget(int fd);

// Moves a new descriptor off standard input, output and error, so that a
// file never takes their place; the descriptor to use, or -1 with errno set.
int OffStandardStreams(int fd);

// The folder that holds `name` as a path to open (FolderOf without its
// last slash): "/" for a name in the root, "." for a name without a slash.
// `name` fits a PathText.
void FolderPath(const char* name, PathText& folder);

}  // namespace rt::detail

namespace rt {

// The file layer's sources call these steps by their short names.
using detail::Forget;
using detail::Injected;
using detail::OffStandardStreams;
using detail::OwnFailure;
using detail::Remember;
using detail::SystemFailure;

}  // namespace rt
