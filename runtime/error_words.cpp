#include "runtime/error_words.h"

#include <cstring>

#include "runtime/error_numbers.h"
#include "runtime/linux_errno.h"

namespace rt {

namespace {

// One wording: for `number` met through `err`, or through anything else
// (and nothing) when `err` is 0.
struct Wording {
    int number;
    int err;
    std::string_view words;
};

// Rows with an err come first: they say more than the system's text.
constexpr Wording kWordings[] = {
    {kAccessDenied, kCauseReadOnly, "the file is read-only, and it is opened for writing too"},
    {kTooManyOpenFiles, kCauseTableFull, "too many open files (64 at once)"},
    {kFileNotFound, 0, "No such file or directory"},
    {kPathNotFound, 0, "a folder in the path does not exist"},
    {kTooManyOpenFiles, 0, "Too many open files"},
    {kAccessDenied, 0, "Permission denied"},
    {kIllegalSeek, 0, "Illegal seek"},
    {kNameTooLong, 0, "File name too long"},
    {kShortRead, 0, "the file ends too early"},
    {kShortWrite, 0, "the disk is full or the file is too large"},
    {kDeviceFailure, 0, "Input/output error"},
    {kOutOfMemory, 0, "not enough memory"},
};

constexpr int kFirstDeviceError = 150;  // 150 + the device's error code

std::string_view Find(int number, int err) {
    for (const Wording& w : kWordings) {
        if (w.number == number && w.err == err) return w.words;
    }
    return {};
}

// The system's text for an errno, the same in every locale; empty for a
// number it does not know. Outside glibc the C library's strerror has no
// locale to follow.
std::string_view SystemText(int err) {
    if (err <= 0) return {};
#if defined(__GLIBC__)
    const char* text = ::strerrordesc_np(err);
#else
    const char* text = std::strerror(err);
#endif
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace

std::string_view ErrorWords(int number, int err) {
    if (err != 0) {
        std::string_view words = Find(number, err);
        if (words.empty()) words = SystemText(err);
        if (!words.empty()) return words;
    }
    std::string_view words = Find(number, 0);
    if (!words.empty()) return words;
    if (number >= kFirstDeviceError && number < kDeviceFailure) return "a device error";
    // Any other number is the system's errno, passed on as Linux numbers it.
    words = SystemText(SystemErrno(number));
    return words.empty() ? "the file operation failed" : words;
}

}  // namespace rt
