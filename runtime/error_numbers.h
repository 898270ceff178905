// The run-time error numbers: the exit code and the number in the report
// "Runtime error NNN at SSSS:OOOO." of a failed operation. Every program and
// test names them from here.
//
// Numbers below 100 are the system's: 2 to 5 are what the file layer makes
// of the usual failures to open, and any other errno value is passed on as
// Linux numbers it, on every system (linux_errno.h): so 29 is a position
// asked of a pipe, 36 a name too long, 17 a new file's name taken.
#pragma once

namespace rt {

enum ErrorNumber : int {
    kFileNotFound = 2,      // the file to open does not exist
    kPathNotFound = 3,      // a folder on the way does not exist
    kTooManyOpenFiles = 4,  // no descriptor (or no place in the open-file table) left
    kAccessDenied = 5,      // refused: permissions, read-only, a folder, in use
    kFileExists = 17,       // EEXIST, passed on: the name for a new file is taken
    kIllegalSeek = 29,      // ESPIPE, passed on: a pipe or FIFO has no position
    kNameTooLong = 36,      // ENAMETOOLONG, passed on
    kShortRead = 100,       // a block read met the end of the file
    kShortWrite = 101,      // a write stored fewer bytes (disk full, file-size limit)
    kDeviceFailure = 162,   // an input/output error of the device (EIO)
    kOutOfMemory = 203,     // a block of memory cannot be reserved
};

// The exit code of Ctrl+Break (and of SIGINT): no report is written.
inline constexpr int kBreakExitCode = 255;

}  // namespace rt
