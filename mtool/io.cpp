#include "mtool/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "mtool/report.h"
#include "runtime/files.h"

namespace mtool {

namespace {

constexpr size_t kOutputBuffer = 1 << 17;

// The folder part of `path` (rt::FolderOf), "." when it has none.
std::string FolderOf(const std::string& path) {
    const std::string_view folder = rt::FolderOf(path);
    return folder.empty() ? "." : std::string(folder);
}

unsigned CurrentUmask() {
    mode_t old = ::umask(0);
    ::umask(old);
    return old;
}

void WriteFully(int fd, const uint8_t* p, size_t n, off_t pos, const std::string& name) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, pos);
        if (w < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(name, errno);
        }
        if (w == 0) ThrowErrno(name, ENOSPC);
        p += w;
        n -= static_cast<size_t>(w);
        pos += w;
    }
}

}  // namespace

InputFile::InputFile(std::string path) : name_(std::move(path)) {
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) ThrowErrno(name_, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowErrno(name_, errno);
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        ThrowErrno(name_, EISDIR);
    }
    if (S_ISREG(st.st_mode)) {
        regularSize_ = st.st_size;
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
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
        ssize_t r =
            ::pread(fd_, buf.data() + got, buf.size() - got, static_cast<off_t>(pos + static_cast<int64_t>(got)));
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(name_, errno);
        }
        if (r == 0) throw Trouble(name_, "ended while being read; was it changed?");
        got += static_cast<size_t>(r);
    }
}

OutputFile::OutputFile(std::string target) : name_(std::move(target)), path_(name_) {
    struct stat st {};
    unsigned mode = 0666 & ~CurrentUmask();
    if (::lstat(name_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(name_.c_str(), resolved) != nullptr) path_ = resolved;
    }
    if (::stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) ThrowErrno(name_, EISDIR);
        // A file we may not write is not replaced behind its back.
        if (::access(path_.c_str(), W_OK) != 0) ThrowErrno(name_, errno);
        mode = st.st_mode & 07777;
    }
    std::string pattern = path_ + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) ThrowErrno(name_, errno);
    temp_ = pattern;
    if (::fchmod(fd_, mode) != 0) {
        int err = errno;
        ::close(fd_);
        ::unlink(temp_.c_str());
        ThrowErrno(name_, err);
    }
    buffer_.reserve(kOutputBuffer);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::Flush() {
    WriteFully(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(flushed_), name_);
    flushed_ += buffer_.size();
    buffer_.clear();
}

void OutputFile::Write(std::span<const uint8_t> data) {
    if (buffer_.size() + data.size() > kOutputBuffer) Flush();
    if (data.size() >= kOutputBuffer) {
        WriteFully(fd_, data.data(), data.size(), static_cast<off_t>(flushed_), name_);
        flushed_ += data.size();
    } else {
        buffer_.insert(buffer_.end(), data.begin(), data.end());
    }
    size_ += data.size();
}

void OutputFile::WriteAt(uint64_t pos, std::span<const uint8_t> data) {
    // The part still in the buffer is changed there, the rest in the file.
    size_t inFile = pos < flushed_ ? static_cast<size_t>(std::min<uint64_t>(flushed_ - pos, data.size())) : 0;
    if (inFile > 0) WriteFully(fd_, data.data(), inFile, static_cast<off_t>(pos), name_);
    if (inFile < data.size()) {
        std::memcpy(buffer_.data() + (pos + inFile - flushed_), data.data() + inFile, data.size() - inFile);
    }
}

void OutputFile::Commit() {
    Flush();
    if (::fsync(fd_) != 0) ThrowErrno(name_, errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowErrno(name_, errno);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) ThrowErrno(name_, errno);
    temp_.clear();
    // The rename itself reaches the disk with the folder.
    int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
    for (const InputFile* input : inputs) {
        if (rt::SameFile(rt::File{input->fd()}, output.c_str())) {
            throw Trouble(output, "is one of the input files; give the output a name of its own");
        }
    }
}

}  // namespace mtool
