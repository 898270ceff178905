#include "editor/startup.h"

#include <unistd.h>
#include <array>
#include <csignal>
#include <string>
#include <string_view>

#include "display/canvas.h"
#include "display/clock.h"
#include "display/console.h"
#include "display/desktop.h"
#include "display/keyboard.h"
#include "display/mouse.h"
#include "display/vga.h"
#include "editor/keep_unsaved.h"
#include "editor/keys.h"
#include "editor/mouse_edit.h"
#include "editor/prepared_recovery.h"
#include "editor/questions.h"
#include "editor/screen.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"

namespace editor {

namespace {

EditorState g_editor;

// The run in progress, for the steps taken when it is cut short.
struct Session {
    EditorState* state;
    std::string missionPath;  // MISSION.MLX's absolute path, for the title
    std::string title;        // the title last set
    RunRecovery recovery;     // the run's recovery file
};

// Function-local, so that no static constructor runs before main.
Session& TheSession() {
    static Session session{};
    return session;
}

volatile std::sig_atomic_t g_endSignal = 0;

void OnEndSignal(int signal) { g_endSignal = signal; }

// A line on the text screen (the platform's console, not standard output as
// rt::ConsoleLine), written at once with its CR LF.
void ConsoleLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    display::ConsoleWrite(line);
}

// Gives the screen back to text and writes the message there as one line;
// a start that ends so has failed.
void EndWithMessage(std::string_view message) {
    display::SetTextMode();
    ConsoleLine(message);
    display::ReportFailedStart(message);
}

// While the start-up reads its files, the words after a run-time error
// report tell a failed start too.
rt::ErrorLineSink g_wordsBeforeStart = nullptr;
void StartUpErrorLine(std::string_view line) {
    g_wordsBeforeStart(line);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    display::ReportFailedStart(line);
}

std::string AbsoluteMissionPath() {
    std::array<char, 4096> folder{};
    std::string path;
    if (::getcwd(folder.data(), folder.size()) != nullptr) {
        path = folder.data();
        if (path != "/") path += '/';
    }
    return path + missions::kMissionFileName;
}

void UpdateTitle(const EditorState& state) {
    std::string title = HasUnsavedChanges(state) ? "*" : "";
    title += TheSession().missionPath;
    if (state.readOnly) title += " [read-only]";
    title += " - misedit";
    if (title == TheSession().title) return;
    TheSession().title = title;
    display::SetWindowTitle(title);
}

// The end step of a run, registered once for every way it ends (Escape,
// Ctrl+Break, a lost display, SIGTERM and SIGHUP, a stop by a run-time
// error): the unsaved changes, if any, go to the run's recovery file
// (editor/keep_unsaved.h): the bytes made ready while the editor ran
// (editor/prepared_recovery.h), written with system calls and fixed buffers
// only, so that a signal handler may run it. A window closed after the
// question has nothing to keep: it takes the run out of the session first.
void KeepUnsaved() {
    const EditorState* state = TheSession().state;
    TheSession().state = nullptr;
    const PreparedRecovery prepared = ReadyRecovery();
    if (state == nullptr || prepared.image == nullptr || !prepared.unsaved) return;
    KeepChanges(TheSession().recovery, *prepared.image, state->saved);
}

// SIGTERM and SIGHUP (the session ends, the terminal closes) end the editor
// at the next pass, after the unsaved changes are kept.
void CatchEndSignals() {
    g_endSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// Text mode first, then the stop by the signal, whose end step keeps the
// changes.
[[noreturn]] void EndBySignal(int signal) {
    display::SetTextMode();
    rt::HaltBySignal(signal);
}

}  // namespace

bool CheckMouse() {
    if (display::MouseReset().present == 0) {
        EndWithMessage("Error: No mouse driver found.");
        return false;
    }
    display::MouseSetXRange(0, display::kScreenWidth - 1);
    display::MouseSetYRange(0, display::kScreenHeight - 1);
    return true;
}

int RunEditor(EditorState& state) {
    state.mouse = {};
    state.saveError = 0;
    state.readOnly = false;
    state.stroke = {};
    state.question = {};
    state.asking = Asking::kNothing;
    state.closing = false;
    state.recoveryAnswer = Answer::kNone;
    state.keyPair = {};
    ClearHistory(state.history);
    ForgetRecovery();
    TheSession().state = nullptr;
    TheSession().title.clear();
    TheSession().missionPath = AbsoluteMissionPath();
    display::InitCanvas();
    display::SetGraphicsMode();
    SetEditorPalette(state.palette);
    if (!CheckMouse()) return kExitNoMouse;
    // (A run stopped inside its start-up, in a harness's process, may have
    // left it set.)
    if (const rt::ErrorLineSink before = rt::SetErrorLineSink(StartUpErrorLine); before != StartUpErrorLine) {
        g_wordsBeforeStart = before;
    }
    LoadBlockSet(state.blocks);
    missions::ResetMissions(state.set);
    FileAccess access = FileAccess::kNone;
    missions::LoadResult loaded = LoadMissions(state.set, access);
    rt::SetErrorLineSink(g_wordsBeforeStart);
    if (loaded.status != missions::LoadStatus::kLoaded) {
        EndWithMessage(RefusalMessage(loaded).view());
        return kExitRefusedMissions;
    }
    MarkSaved(state);
    state.readOnly = access == FileAccess::kReadOnly;
    PrepareRecovery(state);
    StartRecovery(TheSession().recovery);
    const int fileMissions = access == FileAccess::kNone ? -1 : state.set.count;
    NoticeRecoveryFile(TheSession().recovery, fileMissions);
    OfferRecoveryFile(TheSession().recovery, state, fileMissions);
    TheSession().state = &state;
    rt::AtExit(&KeepUnsaved, true);
    CatchEndSignals();
    state.lastKey = 0;
    UpdateTitle(state);

    // The recovery bytes are made ready after each step that may change the
    // set, so that a stop at any moment keeps the set as it stands. A
    // question shown over the picture changes nothing of this: the loop goes
    // on, and so do the signals and Ctrl+Break.
    while (state.lastKey != kEscape && !state.closing) {
        ComposeFrame(state);
        HandleMouse(state);
        PrepareRecovery(state);
        HandleKey(state);
        AnswerRecoveryOffer(TheSession().recovery, state);
        PrepareRecovery(state);
        if (g_endSignal != 0) EndBySignal(g_endSignal);
        if (display::TakeCloseRequest()) AskToClose(state);
        if (!state.closing) AutosaveStep(TheSession().recovery, state, display::ClockMs());
        UpdateTitle(state);
    }

    display::SetTextMode();
    // Escape ends at once, as it always has; what it would lose is kept by
    // the end step. A window closed after the question (or without changes)
    // has nothing to keep, and what autosave wrote goes.
    if (state.closing) {
        TheSession().state = nullptr;
        recovery::Drop(TheSession().recovery.kept);
    }
    rt::RunExitSteps(kExitNormal);
    return TheSession().recovery.lost ? kExitChangesLost : kExitNormal;
}

int RunEditor() { return RunEditor(g_editor); }

}  // namespace editor
