#include "display/fake/fake_script.h"

#include <csignal>

#include <charconv>
#include <utility>

namespace fake {

namespace {

constexpr long kMaxPasses = 100000000;
constexpr long kMaxClockStep = 1000000000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into words separated by blanks.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole word as a decimal number within [low, high].
bool Number(std::string_view word, long low, long high, long& value) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

// The signals a script may send, by the name kill(1) gives them; 0 for
// any other.
int SignalNamed(std::string_view name) {
    struct Named {
        std::string_view name;
        int signal;
    };
    constexpr Named kSignals[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}, {"KILL", SIGKILL}};
    for (const Named& s : kSignals) {
        if (s.name == name) return s.signal;
    }
    return 0;
}

bool PlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

struct Parser {
    ParseResult result;
    long pass = 1;         // the pass being described
    PassInput input;       // its input so far
    bool touched = false;  // a pass command was given for it
    long lineNumber = 0;

    bool Fail(std::string_view message) {
        result.error = "line " + std::to_string(lineNumber) + ": " + std::string(message);
        return false;
    }

    void EndPasses(long count) {
        if (touched) result.script.inputs.push_back(std::move(input));
        result.script.passCount = pass + count - 1;
        pass = result.script.passCount + 1;
        input = PassInput{};
        input.pass = pass;
        touched = false;
    }

    bool Line(std::string_view line) {
        size_t lead = 0;
        while (lead < line.size() && IsBlank(line[lead])) ++lead;
        line.remove_prefix(lead);

        // The string of "text" is the rest of the line after one blank,
        // taken as it stands ('#' included).
        if (line.substr(0, 4) == "text" && (line.size() == 4 || IsBlank(line[4]))) {
            std::string_view rest = line.size() > 5 ? line.substr(5) : std::string_view{};
            for (char c : rest) input.keys.push_back({KeyKind::kChar, static_cast<uint8_t>(c)});
            touched = true;
            return true;
        }

        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> w = Words(line);
        if (w.empty()) return true;
        const std::string_view command = w[0];
        const size_t args = w.size() - 1;
        long a = 0;
        long b = 0;
        long c = 0;

        if (command == "nomouse") {
            if (args != 0) return Fail("nomouse takes no arguments");
            if (pass != 1) return Fail("nomouse must come before the first pass");
            result.script.noMouse = true;
        } else if (command == "mouse") {
            if (args < 2 || args > 3) return Fail("mouse takes X Y [BUTTONS]");
            if (!Number(w[1], INT16_MIN, INT16_MAX, a) || !Number(w[2], INT16_MIN, INT16_MAX, b)) {
                return Fail("mouse position must be a number from -32768 to 32767");
            }
            if (args == 3 && !Number(w[3], 0, UINT16_MAX, c)) {
                return Fail("mouse buttons must be a number from 0 to 65535");
            }
            input.pointerMoved = true;
            input.pointer = {static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<uint16_t>(c)};
            touched = true;
        } else if (command == "key" || command == "scan") {
            if (args != 1) return Fail(std::string(command) + " takes one code");
            if (!Number(w[1], 0, 255, a)) return Fail("a code must be a number from 0 to 255");
            input.keys.push_back({command == "key" ? KeyKind::kChar : KeyKind::kScan, static_cast<uint8_t>(a)});
            touched = true;
        } else if (command == "break") {
            if (args != 0) return Fail("break takes no arguments");
            input.keys.push_back({KeyKind::kBreak, 0});
            touched = true;
        } else if (command == "shot") {
            if (args != 1 || !PlainFileName(w[1])) return Fail("shot takes one plain file name");
            input.shots.emplace_back(w[1]);
            touched = true;
        } else if (command == "copy") {
            if (args != 2 || !PlainFileName(w[1]) || !PlainFileName(w[2])) {
                return Fail("copy takes two plain file names");
            }
            input.copies.emplace_back(w[1], w[2]);
            touched = true;
        } else if (command == "close") {
            if (args != 0) return Fail("close takes no arguments");
            input.close = true;
            touched = true;
        } else if (command == "signal") {
            const int signal = args == 1 ? SignalNamed(w[1]) : 0;
            if (signal == 0) return Fail("signal takes TERM, HUP, INT or KILL");
            input.signal = signal;
            touched = true;
        } else if (command == "clock") {
            if (args != 1 || !Number(w[1], 0, kMaxClockStep, a)) {
                return Fail("clock takes a number of milliseconds from 0 to " + std::to_string(kMaxClockStep));
            }
            input.clockMs += a;
            touched = true;
        } else if (command == "pass") {
            if (args > 1) return Fail("pass takes at most one count");
            if (args == 1 && !Number(w[1], 1, kMaxPasses, a)) {
                return Fail("a pass count must be a number from 1 to " + std::to_string(kMaxPasses));
            }
            if (pass - 1 + (args == 1 ? a : 1) > kMaxPasses) return Fail("too many passes");
            EndPasses(args == 1 ? a : 1);
        } else {
            return Fail("unknown command \"" + std::string(command) + "\"");
        }
        return true;
    }
};

}  // namespace

ParseResult ParseScript(std::string_view text) {
    Parser p;
    p.input.pass = 1;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++p.lineNumber;
        if (!p.Line(line)) return std::move(p.result);
    }
    // Input after the last "pass" makes one more pass.
    if (p.touched) p.EndPasses(1);
    p.result.ok = true;
    return std::move(p.result);
}

}  // namespace fake
