#include "mtool/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "formats/patch_codec.h"
#include "formats/png_image.h"
#include "mtool/report.h"
#include "runtime/error_words.h"
#include "runtime/files.h"

namespace mtool {

namespace {

constexpr size_t kOutputBuffer = 1 << 17;

// Standard input is taken by one input at a time: its bytes can be read once.
bool g_standardInputTaken = false;

// Run-time error `number` in the system's words, as every mtool message has
// them.
std::string FailureWords(int number) {
    int cause = rt::LastFailureCause();
    // A file that may be read but not written: "Permission denied".
    if (cause == rt::kCauseReadOnly) cause = EACCES;
    // A write that stored nothing.
    if (cause == 0 && number == rt::kShortWrite) cause = ENOSPC;
    if (cause > 0) return std::strerror(cause);
    return std::string(rt::ErrorWords(number, cause));
}

// Trouble for run-time error `number` met on `name`.
[[noreturn]] void ThrowFailure(const std::string& name, int number) { throw Trouble(name, FailureWords(number)); }

}  // namespace

InputFile::InputFile(std::string path, Access access) : name_(std::move(path)) {
    if (name_ == kStandardStream) {
        if (g_standardInputTaken) throw Trouble(name_, "standard input is given twice; it can be read only once");
        fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) ThrowErrno(name_, errno);
        standardInput_ = g_standardInputTaken = true;
    } else {
        fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) ThrowErrno(name_, errno);
    }
    // The destructor does not run for a constructor that throws.
    auto fail = [this](int err) {
        Close();
        ThrowErrno(name_, err);
    };
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    if (S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        start_ = at > 0 ? at : 0;
        regularSize_ = std::max<int64_t>(st.st_size, start_);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else if (access == Access::kByPlace && ::lseek(fd_, 0, SEEK_CUR) < 0) {
        try {
            CopyToScratch();
        } catch (...) {
            Close();
            throw;
        }
    }
}

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
    if (fd_ >= 0 && fd_ != scratch_.fd) ::close(fd_);
    // Closing the scratch file removes it; nothing of it is kept.
    if (scratch_.fd >= 0) (void)rt::TryClose(scratch_);
    fd_ = -1;
    if (standardInput_) g_standardInputTaken = standardInput_ = false;
}

// A stream read by place: its bytes go to a scratch file, which is read
// instead.
void InputFile::CopyToScratch() {
    const int made = rt::TryCreateScratchFile(scratch_);
    if (made != 0) throw Trouble(name_, "no scratch file to keep it in for reading by place: " + FailureWords(made));
    std::array<uint8_t, 1 << 16> block;
    int64_t size = 0;
    for (;;) {
        const size_t got = Read(block);
        if (got == 0) break;
        const int written = rt::WriteAll(scratch_.fd, block.data(), got);
        if (written != 0) {
            throw Trouble(name_, "cannot be kept in a scratch file for reading by place: " + FailureWords(written));
        }
        size += static_cast<int64_t>(got);
    }
    ::close(fd_);
    fd_ = scratch_.fd;
    regularSize_ = size;
    if (::lseek(fd_, 0, SEEK_SET) < 0) ThrowErrno(name_, errno);
}

size_t InputFile::Read(std::span<uint8_t> buf) {
    for (;;) {
        ssize_t r = ::read(fd_, buf.data(), buf.size());
        if (r >= 0) return static_cast<size_t>(r);
        if (errno != EINTR) ThrowErrno(name_, errno);
    }
}

size_t InputFile::ReadFull(std::span<uint8_t> buf) {
    size_t got = 0;
    while (got < buf.size()) {
        size_t r = Read(buf.subspan(got));
        if (r == 0) break;
        got += r;
    }
    return got;
}

int64_t InputFile::Skip(int64_t n) {
    if (regularSize_ >= 0) {
        off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at < 0) ThrowErrno(name_, errno);
        int64_t step = std::max<int64_t>(0, std::min<int64_t>(n, regularSize_ - at));
        if (::lseek(fd_, static_cast<off_t>(step), SEEK_CUR) < 0) ThrowErrno(name_, errno);
        return step;
    }
    std::array<uint8_t, 1 << 16> scratch;
    int64_t skipped = 0;
    while (skipped < n) {
        size_t want = static_cast<size_t>(std::min<int64_t>(n - skipped, static_cast<int64_t>(scratch.size())));
        size_t got = Read(std::span(scratch).first(want));
        if (got == 0) break;
        skipped += static_cast<int64_t>(got);
    }
    return skipped;
}

void InputFile::ReadAt(int64_t pos, std::span<uint8_t> buf) {
    size_t got = 0;
    while (got < buf.size()) {
        ssize_t r = ::pread(fd_, buf.data() + got, buf.size() - got,
                            static_cast<off_t>(start_ + pos + static_cast<int64_t>(got)));
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(name_, errno);
        }
        if (r == 0) throw Trouble(name_, "ended while being read; was it changed?");
        got += static_cast<size_t>(r);
    }
}

OutputFile::OutputFile(std::string target, rt::Writes writes) : name_(std::move(target)) {
    const bool standard = name_ == kStandardStream;
    const int result = standard
                           ? rt::TryBeginReplaceStream(replacement_, STDOUT_FILENO, rt::kStandardOutputName, writes)
                           : rt::TryBeginReplace(replacement_, name_.c_str(), writes);
    if (result != 0) ThrowFailure(name_, result);
    if (standard) TakeStandardOutput();
    open_ = true;
    buffer_.reserve(kOutputBuffer);
}

OutputFile::~OutputFile() {
    if (open_) rt::AbandonReplace(replacement_);
}

// Writes bytes of the output that start at byte `pos`: at that place of the
// new file, or next on a target written in place, which has no places.
void OutputFile::WriteOut(const uint8_t* data, size_t size, uint64_t pos) {
    const int64_t at = replacement_.inPlace ? -1 : static_cast<int64_t>(pos);
    const int result = rt::WriteAll(replacement_.file.fd, data, size, at);
    if (result != 0) ThrowFailure(name_, result);
}

void OutputFile::Flush() {
    WriteOut(buffer_.data(), buffer_.size(), flushed_);
    flushed_ += buffer_.size();
    buffer_.clear();
}

void OutputFile::Write(std::span<const uint8_t> data) {
    if (buffer_.size() + data.size() > kOutputBuffer) Flush();
    if (data.size() >= kOutputBuffer) {
        WriteOut(data.data(), data.size(), flushed_);
        flushed_ += data.size();
    } else {
        buffer_.insert(buffer_.end(), data.begin(), data.end());
    }
    size_ += data.size();
}

void OutputFile::CopyFrom(const InputFile& from, int64_t pos, int64_t length) {
    Flush();
    const int64_t at = replacement_.inPlace ? -1 : static_cast<int64_t>(flushed_);
    const int result = rt::TryCopyRange(from.fd(), from.Place(pos), replacement_.file, at, length);
    if (result == rt::kShortRead && rt::LastFailureCause() == 0) {
        throw Trouble(from.name(), "ended while being read; was it changed?");
    }
    if (result != 0) ThrowFailure(name_, result);
    flushed_ += static_cast<uint64_t>(length);
    size_ += static_cast<uint64_t>(length);
}

void OutputFile::WriteAt(uint64_t pos, std::span<const uint8_t> data) {
    // The part still in the buffer is changed there, the rest in the file.
    size_t inFile = pos < flushed_ ? static_cast<size_t>(std::min<uint64_t>(flushed_ - pos, data.size())) : 0;
    if (inFile > 0 && replacement_.inPlace) {
        throw Trouble(name_, "takes the output as it comes and cannot be written again at byte " + std::to_string(pos) +
                                 "; give a file instead");
    }
    if (inFile > 0) WriteOut(data.data(), inFile, pos);
    if (inFile < data.size()) {
        std::memcpy(buffer_.data() + (pos + inFile - flushed_), data.data() + inFile, data.size() - inFile);
    }
}

void OutputFile::Commit() {
    Flush();
    open_ = false;
    const int result = rt::TryCommitReplace(replacement_);
    if (result != 0) ThrowFailure(name_, result);
}

std::vector<uint8_t> ReadAll(InputFile& file, size_t limit) {
    std::vector<uint8_t> bytes;
    if (file.RegularSize() >= 0) bytes.reserve(static_cast<size_t>(std::min<int64_t>(file.RegularSize(), limit)) + 1);
    uint8_t chunk[1 << 16];
    for (;;) {
        size_t got = file.Read(chunk);
        if (got == 0) break;
        if (bytes.size() + got > limit) {
            throw Trouble(file.name(), "larger than " + std::to_string(limit) + " bytes, the most that is read");
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

void RefuseOutputOverInput(const std::string& output, std::initializer_list<const InputFile*> inputs) {
    const bool standard = output == kStandardStream;
    for (const InputFile* input : inputs) {
        const rt::File in{input->fd()};
        if (standard ? rt::SameFile(in, rt::File{STDOUT_FILENO}) : rt::SameFile(in, output.c_str())) {
            throw Trouble(output, "is one of the input files; give the output a name of its own");
        }
    }
}

namespace {

// A QUORVELT, IPS or BPS patch.
bool BeginsAsPatch(std::span<const uint8_t> head) { return patchcodec::Recognize(head).has_value(); }

// An XML document ("<?xml" declaration) or a map element without one, with
// a UTF-8 byte order mark or not.
bool BeginsAsTiledMap(std::span<const uint8_t> head) {
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
    return text.starts_with("<?xml") || text.starts_with("<map");
}

struct KindOfOutput {
    const char* words;  // "a PNG"
    bool (*begins)(std::span<const uint8_t> head);
};

// By OutputKind.
constexpr KindOfOutput kOutputKinds[] = {
    {"a PNG", png::HasSignature},
    {"a patch", BeginsAsPatch},
    {"a Tiled map", BeginsAsTiledMap},
};

}  // namespace

void RefuseReplacingOtherKind(const std::string& target, OutputKind kind, bool force) {
    struct stat st {};
    if (force || target == kStandardStream || ::stat(target.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode) || st.st_size == 0) return;
    std::array<uint8_t, 16> head{};
    InputFile existing(target);
    const size_t got = existing.ReadFull(head);
    const KindOfOutput& k = kOutputKinds[static_cast<size_t>(kind)];
    if (!k.begins(std::span(head).first(got))) {
        throw Trouble(target, std::string("exists and is not ") + k.words + "; not replaced (--force replaces it)");
    }
}

}  // namespace mtool
