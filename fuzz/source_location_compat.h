// Forced into every file of the fuzz build (run.sh passes -include).
//
// clang 14 with the GNU C++ library has no std::source_location: the
// library's class needs a compiler builtin that clang gained later. This
// stand-in has the same members, made from the builtins that clang 14 does
// have; the run-time error report only uses file_name() and line(). With a
// compiler and library that provide the class, this header adds nothing.
#pragma once

#if defined(__cplusplus)
#include <version>

#if !defined(__cpp_lib_source_location) && defined(__clang__)
#include <cstdint>

namespace std {

struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             uint_least32_t line = __builtin_LINE(),
                                             uint_least32_t column = __builtin_COLUMN()) noexcept {
        source_location here;
        here.file_ = file;
        here.function_ = function;
        here.line_ = line;
        here.column_ = column;
        return here;
    }
    constexpr source_location() noexcept = default;
    constexpr uint_least32_t line() const noexcept { return line_; }
    constexpr uint_least32_t column() const noexcept { return column_; }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }

  private:
    const char* file_ = "";
    const char* function_ = "";
    uint_least32_t line_ = 0;
    uint_least32_t column_ = 0;
};

}  // namespace std

#define __cpp_lib_source_location 201907L
#endif
#endif
