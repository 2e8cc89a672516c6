// The falling-block board's cost per frame: a whole Engine::frame with a drop of four pieces
// falling above the decision line (the board's crossing test, pointer cell, group-move check;
// the pieces' fall, input and pointer-over dispatch; tweens), without a renderer
// (BM_BoardFrameNoRender) and with the off-screen software renderer at 540 x 960
// (BM_BoardFrameSoftware540x960). When the drop nears the decision line it is put back up outside
// the timing, so every timed frame is a frame of a falling drop.

#include "../blocks/board_stage.h"

#include <benchmark/benchmark.h>

namespace {

using qv::blocks::tools::BoardStage;

void runBoard(benchmark::State& state, bool render) {
    BoardStage stage;
    if (!stage.open(render, static_cast<int>(state.range(0)), 2, QUARVEL_BENCH_ASSETS)) {
        state.SkipWithError("the board stage did not open");
        return;
    }
    stage.sortDrop(24.0f);
    for (auto _ : state) {
        stage.engine->frame(1.0f / 60.0f);
        qv::blocks::Tetromino* first = stage.board().kinoAt(0);
        if (first && first->transform().position().y < 10.0f) {
            state.PauseTiming();
            stage.sortDrop(24.0f);
            state.ResumeTiming();
        }
    }
}

void BM_BoardFrameNoRender(benchmark::State& state) { runBoard(state, false); }
void BM_BoardFrameSoftware540x960(benchmark::State& state) { runBoard(state, true); }

} // namespace

BENCHMARK(BM_BoardFrameNoRender)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardFrameSoftware540x960)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
