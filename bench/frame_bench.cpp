// One frame of the editor's drawing: the panel of a full 14 x 24 mission
// with every cell holding a block, the pointer and the clear that follows
// the present. Presenting through the palette is measured in present_bench.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "display/canvas.h"
#include "editor/editor_state.h"
#include "editor/missions.h"
#include "editor/screen.h"

namespace {

// Opaque block sprites in colours 1..15, every pixel drawn.
void FillBlocks(blockfile::BlockSet& blocks) {
    for (size_t kind = 1; kind < blocks.sprites.size(); ++kind) {
        for (size_t i = 0; i < 64; ++i) blocks.sprites[kind].pixels[i] = static_cast<uint8_t>(1 + (kind + i) % 15);
    }
}

// The largest panel the screen shows: 14 x 24 cells all filled, three-digit
// values in the longest lines, flags on, 100 missions, the pointer inside.
editor::EditorState& BusyEditor() {
    static editor::EditorState state{};
    missions::ResetMissions(state.set);
    state.set.count = 100;
    state.set.current = 99;
    state.set.selectedBlock = 16;
    missions::MissionRecord& mission = missions::CurrentMission(state.set);
    mission.width = 14;
    mission.height = 24;
    mission.bombs = 1;
    mission.extended = 1;
    mission.countdown = 255;
    mission.singleCount = 200;
    mission.doubleCount = 150;
    mission.tripleCount = 100;
    mission.morlixCount = 250;
    mission.speed = 9;
    mission.preview = 4;
    for (int y = 0; y < mission.height; ++y) {
        for (int x = 0; x < mission.width; ++x) {
            mission.cells[missions::kGridColumns * y + x] = static_cast<uint8_t>(1 + (x + y) % blockfile::kBlockKinds);
        }
    }
    FillBlocks(state.blocks);
    state.mouse = {60, 100, 0};
    return state;
}

void BM_EditorFrameWork(benchmark::State& state) {
    display::InitCanvas();
    const editor::EditorState& editorState = BusyEditor();
    const missions::MissionRecord& mission = missions::CurrentMission(editorState.set);
    display::Canvas& canvas = display::TheCanvas();
    for (auto _ : state) {
        editor::DrawEditorPanel(editorState, mission);
        editor::DrawPointer(editorState);
        benchmark::ClobberMemory();
        display::ClearCanvas(canvas);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(canvas.data());
}
BENCHMARK(BM_EditorFrameWork)->Unit(benchmark::kMicrosecond);

// The parts on their own, to see where the frame's time goes.
void BM_DrawEditorPanel(benchmark::State& state) {
    display::InitCanvas();
    const editor::EditorState& editorState = BusyEditor();
    const missions::MissionRecord& mission = missions::CurrentMission(editorState.set);
    for (auto _ : state) {
        editor::DrawEditorPanel(editorState, mission);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(display::TheCanvas().data());
}
BENCHMARK(BM_DrawEditorPanel)->Unit(benchmark::kMicrosecond);

void BM_ClearCanvas(benchmark::State& state) {
    display::InitCanvas();
    display::Canvas& canvas = display::TheCanvas();
    for (auto _ : state) {
        display::ClearCanvas(canvas);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(canvas.data());
}
BENCHMARK(BM_ClearCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace
