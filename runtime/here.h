// The place in the source that asked for an operation, filled in by a
// default argument at the call site, so that a run-time error report can
// name the caller's line.
#pragma once

#include <cstdint>

namespace rt {

struct Here {
    const char* file = "";
    uint32_t line = 0;

    // The caller's file and line: as a default argument, the builtins are
    // evaluated where the call is written.
    static constexpr Here current(const char* file = __builtin_FILE(), uint32_t line = __builtin_LINE()) noexcept {
        return Here{file, line};
    }
};

}  // namespace rt
