// The words for the run-time error numbers (error_numbers.h): what the line
// on standard error that follows a report says happened. Every program
// takes its words from here.
#pragma once

#include <string_view>

namespace rt {

// Causes that the run-time layer finds itself, given where a system errno
// would stand (errno values are all above 0).
inline constexpr int kCauseReadOnly = -1;   // an existing file that may be read is opened for writing too
inline constexpr int kCauseTableFull = -2;  // the table of open files is full

// The words for `number` met through `err`: the system's errno behind the
// failure, a cause above, or 0 when no system call failed (a short read, a
// write that stored nothing). A known errno gives the system's own text
// ("No such file or directory"); the number's own words stand otherwise.
// Async-signal-safe.
std::string_view ErrorWords(int number, int err);

// The words of a short read, before what the file ends inside.
inline constexpr std::string_view kEndsInside = "the file ends inside ";

}  // namespace rt
