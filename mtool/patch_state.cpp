#include "mtool/patch_state.h"

#include "mtool/report.h"
#include "runtime/hex_text.h"

namespace mtool {

using json = nlohmann::ordered_json;

std::string CrcText(uint32_t crc) { return std::string(hex::HexLong(crc).view()); }

std::string SizeAndCrc(int64_t size, uint32_t crc) { return std::to_string(size) + " bytes, CRC-32 " + CrcText(crc); }

std::string SumText(const patchfile::FileSum& s) { return SizeAndCrc(s.size, s.crc32); }

json SumJson(const patchfile::FileSum& s) { return {{"size", s.size}, {"crc32", CrcText(s.crc32)}}; }

json SizeAndCrcJson(int64_t size, uint32_t crc) { return {{"size", size}, {"crc32", CrcText(crc)}}; }

void ReportState(const std::string& name, State state, const std::optional<patchfile::Sums>& sums,
                 const LayOverResult& lay) {
    std::string found = SizeAndCrc(lay.inputSize, lay.input.crc32);
    if (state == State::kPatched) {
        Report(name, sums ? "already patched: it equals the modified file (" + found + ")"
                          : "already patched: the patch would change nothing in it (" + found + ")");
    } else if (state == State::kCompletes) {
        Report(name, "not the original (" + found +
                         "), but the patch completes it: the result equals the modified file (" +
                         SumText(sums->modified) + ")");
    } else if (state == State::kMismatch) {
        Report(name, "not the file this patch was made for: expected " + SumText(sums->original) + ", found " + found);
    }
}

std::string ResultText(const std::optional<patchfile::Sums>& sums, const LayOverResult& lay) {
    std::string text = SizeAndCrc(lay.resultSize, lay.result.crc32);
    if (!sums) return text;
    if (Matches(lay.resultSize, lay.result.crc32, sums->modified)) return text + ", equal to the modified file";
    return text + ", not the modified file (" + SumText(sums->modified) + ")";
}

}  // namespace mtool
