// The scripted fake platform: the backend of display/vga.h, display/mouse.h,
// display/console.h and display/desktop.h for tests. It plays a script of mouse and keyboard
// input, one pass per WaitRetrace, and records what the program did.
//
// Linked into a whole program (misedit_fake) it configures itself on the
// first backend call from the environment: MISEDIT_SCRIPT names the script
// file, MISEDIT_RECORD the folder for the record files (README.md). Unit
// tests instead call LoadScript, which makes the environment irrelevant.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "display/canvas.h"
#include "display/vga.h"

namespace fake {

enum class Mode { kText, kGraphics };

struct Range {
    bool set = false;
    int16_t low = 0;
    int16_t high = 0;
};

// What the program did, in memory. `events` holds the lines of events.log.
struct Record {
    std::vector<std::string> events;
    std::vector<Mode> modeSwitches;  // in call order
    display::Dac dac{};              // the DAC after the last upload
    long paletteUploads = 0;
    long mouseResets = 0;
    long mouseReads = 0;
    Range xRange;  // as last set, bounds in order
    Range yRange;
    long retraces = 0;  // WaitRetrace calls; the number of the current pass
    long framesPresented = 0;
    display::Canvas lastFrame{};
    std::map<std::string, display::Canvas> shots;
    std::string console;                    // every ConsoleWrite, joined
    std::vector<std::string> titles;        // every SetWindowTitle, in order
    std::vector<std::string> failedStarts;  // every ReportFailedStart's message
};

// Forgets the script, the record and the keyboard buffer and plays the given
// script from pass 1, recording in memory only. On a malformed script the
// state is as after an empty script and `error` says "line N: ...".
bool LoadScript(std::string_view script, std::string& error);
// The same, for a script that a test knows to be good; a bad one ends the
// program with exit code 99 and the error on standard error.
void LoadScript(std::string_view script);

// Also writes the record files into `folder` (created if missing) from now
// on, starting a new events.log there.
void RecordInto(const std::string& folder);

const Record& TheRecord();

}  // namespace fake
