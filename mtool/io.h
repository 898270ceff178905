// Files as every mtool command uses them.
//
// Inputs are opened read-only, so a read-only original is fine and nothing
// an input command does can change it. Outputs never replace their target
// until the whole output is there: an OutputFile is the run-time's
// replacement of the target (runtime/replace_file.h), and only Commit puts
// the new file in the target's place. An OutputFile destroyed without Commit
// (an error, an exception) gives it up, so a failure leaves neither a
// partial output nor a damaged old one. A target that is no regular file (a
// device, a FIFO, /dev/stdout) is written where it is, as the output is made,
// or whole at the commit when the output goes back over its own bytes.
//
// The name "-" is standard input for an input and standard output for an
// output; while standard output takes an output, Out's lines go to standard
// error.
//
// Every failure throws Trouble naming the file as the user gave it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/replace_file.h"

namespace mtool {

// The name that stands for standard input or standard output.
inline constexpr std::string_view kStandardStream = "-";

// How an input is read.
enum class Access {
    kInTurn,   // front to back (Read, Skip), and by place only when the file can seek
    kByPlace,  // also by place (ReadAt) whatever it is: a pipe, a FIFO or a
               // terminal is first read to its end into a scratch file
};

class InputFile {
  public:
    // Opens `path` read-only ("-": standard input, which one input at a time
    // may take); a folder is refused.
    explicit InputFile(std::string path, Access access = Access::kInTurn);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to buf.size() bytes, fewer only at the end of the file;
    // returns the count (0 at the end).
    size_t Read(std::span<uint8_t> buf);
    // Reads exactly buf.size() bytes unless the file ends first; returns the
    // count.
    size_t ReadFull(std::span<uint8_t> buf);

    // Moves n bytes on (fewer at the end of the file); returns the count.
    int64_t Skip(int64_t n);
    // Reads exactly buf.size() bytes from byte `pos`, leaving the position
    // for Read as it was. A file that is not seekable, or that ends first,
    // is trouble.
    void ReadAt(int64_t pos, std::span<uint8_t> buf);

    const std::string& name() const { return name_; }
    int fd() const { return fd_; }
    // Where byte `pos` of ReadAt lies in fd() (standard input may have been
    // read from elsewhere than its start).
    int64_t Place(int64_t pos) const { return start_ + pos; }
    // The file's size when it is a regular file, else -1 (from where
    // reading began, for standard input).
    int64_t RegularSize() const { return regularSize_ < 0 ? -1 : regularSize_ - start_; }

  private:
    void CopyToScratch();
    void Close();

    std::string name_;
    int fd_ = -1;
    rt::File scratch_;  // the copy of a stream read by place
    bool standardInput_ = false;
    int64_t start_ = 0;         // where reading began: byte 0 of ReadAt
    int64_t regularSize_ = -1;  // the whole file's size when it is regular
};

class OutputFile {
  public:
    // Starts the replacement of `target` (of the file at the end of its
    // links: they stay). The new file gets the target's permission bits when
    // it exists, else 0666 less the umask; a target that may not be written
    // is trouble at once. "-" is standard output. A target written in place
    // receives the output whole at the commit when `writes` goes back.
    explicit OutputFile(std::string target, rt::Writes writes = rt::Writes::kInOrder);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::span<const uint8_t> data);
    // Appends `length` bytes of `from`, a regular file, from byte `pos` (as
    // ReadAt counts): copied by the kernel where it can
    // (rt::TryCopyRange), so that they never pass through the program.
    void CopyFrom(const InputFile& from, int64_t pos, int64_t length);
    // Overwrites bytes already written, from byte `pos` of the output. A
    // target written in place takes back only bytes still in the buffer.
    void WriteAt(uint64_t pos, std::span<const uint8_t> data);
    // Bytes written so far.
    uint64_t size() const { return size_; }
    // True once a target written in place has received bytes: giving up
    // no longer leaves it untouched.
    bool SentSome() const { return replacement_.inPlace && flushed_ > 0; }
    // True when the target (a device, a FIFO, standard output) takes the
    // bytes as they come.
    bool WrittenInPlace() const { return replacement_.inPlace; }

    // Writes out the rest and puts the new file in the target's place
    // (synced, then renamed). After a failure here the target is unchanged.
    void Commit();

    const std::string& name() const { return name_; }

  private:
    void Flush();
    void WriteOut(const uint8_t* data, size_t size, uint64_t pos);

    std::string name_;  // the target as given
    rt::Replacement replacement_;
    bool open_ = false;  // begun, and neither committed nor given up
    uint64_t size_ = 0;
    uint64_t flushed_ = 0;  // bytes of the output already in the file
    std::vector<uint8_t> buffer_;
};

// The rest of the file, which must hold at most `limit` bytes; a longer file
// is trouble.
std::vector<uint8_t> ReadAll(InputFile& file, size_t limit);

// Trouble when `output` names the same file as one of the inputs (through
// the same name, a hard link or a symbolic link): an output never replaces
// one of its command's inputs.
void RefuseOutputOverInput(const std::string& output, std::initializer_list<const InputFile*> inputs);

// The outputs that replace an existing file only when it is of their kind.
enum class OutputKind { kPng, kPatch, kTiledMap };

// Trouble when `target` is an existing regular file, not empty, that does
// not begin as `kind` begins: "exists and is not a PNG; not replaced
// (--force replaces it)". Nothing is refused with `force`, nor for a target
// that is not there yet, a device, a FIFO or "-" (standard output).
void RefuseReplacingOtherKind(const std::string& target, OutputKind kind, bool force);

}  // namespace mtool
