// mtool's files read as patches and laid over binary files: the reading,
// the layout of the result and the laying over in turn are the formats
// library's (formats/patch_read.h), on mtool's InputFile; the sums read by
// place on several threads and the result written with the kernel's copy
// are mtool's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "formats/patch_format.h"
#include "formats/patch_read.h"
#include "mtool/io.h"

namespace mtool {

using patchfile::ChunkEntry;
using patchfile::LayOut;
using patchfile::LayOverResult;
using patchfile::PatchReport;
using patchfile::Piece;

// An InputFile as the formats library reads files.
class FileReader final : public patchfile::ByteReader {
  public:
    explicit FileReader(InputFile& file) : file_(file) {}
    size_t ReadFull(std::span<uint8_t> buf) override { return file_.ReadFull(buf); }
    int64_t Skip(int64_t n) override { return file_.Skip(n); }
    void ReadAt(int64_t pos, std::span<uint8_t> buf) override { file_.ReadAt(pos, buf); }

  private:
    InputFile& file_;
};

// Reads the whole patch front to back, stopping at the first problem where
// QUORVELT would stop.
PatchReport ReadPatch(InputFile& patch);

// Lays the chunks of a valid patch over `binary` as QUORVELT applies them
// (later chunks win, zeros where the file grows): the sums of the file and
// of the result, and the result itself handed to `sink` block by block when
// one is given. Without a sink a regular file is read by place on several
// threads (SumPieces); with one, or for a stream, it is read in turn.
LayOverResult LayOver(InputFile& binary, InputFile& patch, const PatchReport& report,
                      const std::function<void(std::span<const uint8_t>)>& sink = {});

// The sums of `binary` (a regular file of `binarySize` bytes) and of the
// result `pieces` make of it. The binary file is read once, by place, on
// several threads; the result's CRC-32 is joined from those of its pieces,
// without another pass over the binary file's bytes.
LayOverResult SumPieces(InputFile& binary, InputFile& patch, const std::vector<Piece>& pieces, int64_t binarySize);

// Writes the result of a valid patch laid over `binary` to `out` and returns
// the sums, as LayOver does. For a regular binary file and an output that
// is no device, FIFO or stream, the result is written piece by piece, the
// binary file's stretches copied by the kernel (OutputFile::CopyFrom), while
// another thread sums the binary file (SumPieces); otherwise it is streamed
// through LayOver.
LayOverResult LayOverInto(InputFile& binary, InputFile& patch, const PatchReport& report, OutputFile& out);

}  // namespace mtool
