// Files as every mtool command uses them.
//
// Inputs are opened read-only, so a read-only original is fine and nothing
// an input command does can change it. Outputs never replace their target
// until the whole output is there: an OutputFile writes a temporary file
// beside the target, and only Commit flushes it to the disk and renames it
// over the target. An OutputFile destroyed without Commit (an error, an
// exception) removes its temporary file, so a failure leaves neither a
// partial output nor a damaged old one.
//
// Every failure throws Trouble naming the file as the user gave it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace mtool {

class InputFile {
  public:
    // Opens `path` read-only; a folder is refused.
    explicit InputFile(std::string path);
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
    // The file's size when it is a regular file, else -1.
    int64_t RegularSize() const { return regularSize_; }

  private:
    std::string name_;
    int fd_ = -1;
    int64_t regularSize_ = -1;
};

class OutputFile {
  public:
    // Creates the temporary file beside `target` (beside the file a symbolic
    // link names, when `target` is one: the link stays). The new file gets
    // the target's permission bits when it exists, else 0666 less the umask.
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::span<const uint8_t> data);
    // Overwrites bytes already written, from byte `pos` of the output.
    void WriteAt(uint64_t pos, std::span<const uint8_t> data);
    // Bytes written so far.
    uint64_t size() const { return size_; }

    // Writes out the rest, flushes the file to the disk and renames it over
    // the target. After a failure here the target is unchanged.
    void Commit();

    const std::string& name() const { return name_; }

  private:
    void Flush();

    std::string name_;  // the target as given
    std::string path_;  // the file that is replaced
    std::string temp_;  // the temporary file; empty once renamed or removed
    int fd_ = -1;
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

}  // namespace mtool
