// The script of the fake platform: what the mouse and keyboard do in each
// pass of the editor's main loop. The format is described in README.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake {

enum class KeyKind { kChar, kScan, kBreak };

struct KeyInput {
    KeyKind kind;
    uint8_t code;  // the character code or the scan code; 0 for a break
};

struct PointerInput {
    int16_t x;
    int16_t y;
    uint16_t buttons;
};

// The input given for one pass. Passes with no input are not stored.
struct PassInput {
    long pass;  // counting from 1
    bool pointerMoved = false;
    PointerInput pointer{};
    std::vector<KeyInput> keys;  // in script order
    std::vector<std::string> shots;
    // Files another program writes: the bytes of `from` copied onto `to`.
    std::vector<std::pair<std::string, std::string>> copies;
    bool close = false;   // the window's close button
    int signal = 0;       // a signal the program gets (SIGTERM, SIGHUP, SIGINT, SIGKILL)
    int64_t clockMs = 0;  // how far the clock moves on in this pass
};

struct Script {
    bool noMouse = false;
    long passCount = 0;             // passes the script provides
    std::vector<PassInput> inputs;  // ascending by pass
};

struct ParseResult {
    bool ok = false;
    Script script;
    std::string error;  // "line N: ..." when not ok
};

ParseResult ParseScript(std::string_view text);

}  // namespace fake
