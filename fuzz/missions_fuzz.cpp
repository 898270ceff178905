// Fuzz target: any bytes as "MISSION.MLX", through a whole editor session.
//
// The editor starts on the file (with a good "BLOCKS.BIN"), saves at once
// with "Z" and ends with Escape. A model of the file format written here
// decides what must happen:
//   - a file that ends inside an entry: run-time error 100, file untouched;
//   - an entry wider than 15 or higher than 31 (found before its cells), or
//     a 101st entry: text mode, the refusal line on the text screen, exit 6,
//     file untouched;
//   - otherwise exit 0, and the saved file holds the same bytes except each
//     entry's hasBlock6 byte, which says whether its playfield holds a 6
//     (an empty file saves as the one default mission).
// In every case the folder holds no other file afterwards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/fake/fake_platform.h"
#include "editor/startup.h"
#include "fuzz/harness.h"
#include "runtime/run_error.h"

namespace {

using fuzzrun::Mismatch;
using fuzzrun::RunOutcome;

enum class Verdict { kSaved, kShortRead, kTooLarge, kTooMany };

struct Expected {
    Verdict verdict = Verdict::kSaved;
    int mission = 0;    // the refused entry, or the one the file ends inside
    std::string saved;  // the file after the save
};

const std::string kDefaultEntry = std::string("\x0A\x16\0\0\0\0\0\0\0\0\x01\x02", 12) + std::string(220, '\0');

Expected Model(const std::string& file) {
    Expected e;
    size_t pos = 0;
    int count = 0;
    while (pos < file.size()) {
        if (count == 100) {
            e.verdict = Verdict::kTooMany;
            return e;
        }
        if (file.size() - pos < 12) {
            e.verdict = Verdict::kShortRead;
            e.mission = count;
            return e;
        }
        const unsigned width = static_cast<uint8_t>(file[pos]);
        const unsigned height = static_cast<uint8_t>(file[pos + 1]);
        if (width > 15 || height > 31) {
            e.verdict = Verdict::kTooLarge;
            e.mission = count;
            return e;
        }
        const size_t cells = size_t{width} * height;
        if (file.size() - pos - 12 < cells) {
            e.verdict = Verdict::kShortRead;
            e.mission = count;
            return e;
        }
        std::string entry = file.substr(pos, 12 + cells);
        entry[5] = entry.find('\x06', 12) != std::string::npos ? '\x01' : '\x00';
        e.saved += entry;
        pos += 12 + cells;
        ++count;
    }
    if (count == 0) e.saved = kDefaultEntry;
    return e;
}

std::string BlockFile() {
    std::string tiles;
    for (int i = 0; i < 512; ++i) tiles.push_back(static_cast<char>(i * 37 + 11));
    return tiles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    static const std::string blocks = BlockFile();
    // The editor only reads BLOCKS.BIN; it is written once. MISSION.MLX is
    // rewritten in place.
    if ((fuzzrun::ClearWorkDir({"BLOCKS.BIN", "MISSION.MLX"}) & 1) == 0) fuzzrun::WriteWorkFile("BLOCKS.BIN", blocks);
    fuzzrun::WriteWorkFile("MISSION.MLX", file);

    RunOutcome run = fuzzrun::RunProgram([] {
        rt::SetProgramName("misedit");
        // Save with "Z" in the first pass, end with Escape in the second.
        fake::LoadScript("key 90\npass\nkey 27\npass\n");
        static editor::EditorState state;
        return editor::RunEditor(state);
    });
    // The text screen and the display's mode at the end, from the record.
    const fake::Record& record = fake::TheRecord();
    const bool textMode = !record.modeSwitches.empty() && record.modeSwitches.back() == fake::Mode::kText;
    const std::string& console = record.console;
    const std::string& stdoutText = run.out;

    const Expected expected = Model(file);
    const std::string after = fuzzrun::ReadWorkFile("MISSION.MLX").value_or("<missing>");
    const std::vector<std::string> names = fuzzrun::WorkDirNames();
    if (names != std::vector<std::string>{"BLOCKS.BIN", "MISSION.MLX"}) {
        std::string listing;
        for (const std::string& n : names) listing += n + " ";
        Mismatch("the folder holds other files", run, "BLOCKS.BIN MISSION.MLX", listing);
    }

    switch (expected.verdict) {
        case Verdict::kShortRead:
            if (!run.halted || run.code != 100 || !fuzzrun::IsReport(stdoutText, 100)) {
                Mismatch("short file", run, "run-time error 100", fuzzrun::Escaped(stdoutText));
            }
            if (const std::string words = "misedit: MISSION.MLX: the file ends inside mission " +
                                          std::to_string(expected.mission) + " (run-time error 100)\n";
                run.err != words) {
                Mismatch("words of a short file", run, fuzzrun::Escaped(words), fuzzrun::Escaped(run.err));
            }
            if (after != file) Mismatch("short file was changed", run, fuzzrun::Escaped(file), fuzzrun::Escaped(after));
            break;
        case Verdict::kTooLarge:
        case Verdict::kTooMany: {
            const std::string line =
                expected.verdict == Verdict::kTooLarge
                    ? "Error: Mission " + std::to_string(expected.mission) + " in MISSION.MLX is larger than 15x31.\r\n"
                    : std::string("Error: MISSION.MLX holds more than 100 missions.\r\n");
            if (run.halted || run.code != 6 || !stdoutText.empty() || console != line || !textMode) {
                Mismatch("refused file", run, "exit 6, console " + fuzzrun::Escaped(line), fuzzrun::Escaped(console));
            }
            if (after != file) {
                Mismatch("refused file was changed", run, fuzzrun::Escaped(file), fuzzrun::Escaped(after));
            }
            break;
        }
        case Verdict::kSaved:
            if (run.halted || run.code != 0 || !stdoutText.empty() || !console.empty() || !textMode) {
                Mismatch("accepted file", run, "exit 0, no output", fuzzrun::Escaped(console));
            }
            if (after != expected.saved) {
                Mismatch("saved file", run, fuzzrun::Escaped(expected.saved), fuzzrun::Escaped(after));
            }
            break;
    }
    // Free what the fake platform kept of this run, so that every run frees
    // all it allocates; a run that leaves more blocks than the one before
    // would otherwise be run a second time for the leak check.
    fake::LoadScript("");
    return 0;
}
