// Helpers of the tests that run mtool as a program and look at its pictures.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/png_image.h"
#include "tests/support/run_process.h"

namespace mtool_test {

inline testsupport::ProcessResult Mtool(const testsupport::TempDir& dir, std::vector<std::string> args) {
    return testsupport::RunTool(MTOOL_PATH, dir, std::move(args));
}

// Runs a program in `dir`; its exit code must be 0.
inline testsupport::ProcessResult MustRun(const testsupport::TempDir& dir, const std::string& program,
                                          std::vector<std::string> args) {
    testsupport::ProcessResult r = testsupport::RunTool(program, dir, std::move(args));
    EXPECT_TRUE(r.exited && r.exitCode == 0) << program << ": " << r.err << r.out;
    return r;
}

inline std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The editor's 16 colours as mtool's pictures hold them, red, green and blue
// bytes each: every DAC level v as (v << 2) | (v >> 4), 15 -> 60,
// 31 -> 125, 63 -> 255.
inline constexpr std::array<uint8_t, 48> kEditorRgb = {
    0, 0,   0, 60, 60,  60, 125, 125, 125, 255, 255, 255, 60, 0, 0,   125, 0,  0, 255, 0,   0, 0,   60,  0,
    0, 125, 0, 0,  255, 0,  0,   0,   60,  0,   0,   125, 0,  0, 255, 60,  60, 0, 125, 125, 0, 255, 255, 0};

// A character device to write to: as root, who could rename over a device,
// a copy of /dev/null made in `dir` (named "null"); elsewhere /dev/null
// itself.
inline std::string CharacterDevice(const testsupport::TempDir& dir) {
    const std::string own = dir.File("null");
    return ::mknod(own.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 ? own : "/dev/null";
}

// The indexed PNG `name` in `dir`; a file that does not read is a failure.
inline png::IndexedImage ReadPicture(const testsupport::TempDir& dir, const std::string& name) {
    const png::ReadResult r = png::DecodeIndexed(Bytes(testsupport::ReadFile(dir.File(name)).value_or("")));
    EXPECT_EQ(r.status, png::ReadStatus::kOk) << name << ": " << r.problem;
    return r.image;
}

}  // namespace mtool_test
