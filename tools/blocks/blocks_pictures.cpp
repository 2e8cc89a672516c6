// Pictures of the falling-block board for the team (art review, notes): renders off-screen at
// 540 x 960 and writes PNGs into the folder given (default: blocks-pictures/):
//   drop.png      a two-protein drop falling, pieces in random lanes and turns
//   sorted.png    the same drop swapped into its lanes, upright, ends joined
//   docked.png    the moment after a correct docking: the rating graphic flies in
//   failed.png    a failed drop: its pieces fly to the bin, a life gone, half the target
//   group3.png    a three-protein round of group 4 (charges as + and - glyphs)
//   swap.png      a key selected (half transparent) and swapped with its neighbour, mid-motion
//   groupmove.png a two-protein group move armed: both keys half transparent, one lane moved
// Usage: blocks_pictures [DIR]

#include "board_stage.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace {

using qv::blocks::tools::BoardStage;

bool shoot(BoardStage& stage, const std::string& path) {
    stage.render->requestScreenshot(path);
    stage.engine->frame(1.0f / 60.0f);
    if (!stage.render->lastScreenshotStatus().ok()) {
        std::fprintf(stderr, "%s\n", stage.render->lastScreenshotStatus().error().c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

void run(BoardStage& stage, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
        stage.engine->frame(1.0f / 60.0f);
    }
}

} // namespace

int main(int argc, char** argv) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string dir = argc > 1 ? argv[1] : "blocks-pictures";
    bool ok = true;
    {
        BoardStage stage;
        if (!stage.open(true, 2, 2, QUARVEL_TOOL_ASSETS)) {
            std::fprintf(stderr, "the board stage did not open\n");
            return 1;
        }
        run(stage, 2.0f);
        ok = shoot(stage, dir + "/drop.png") && ok;
        stage.sortDrop(17.0f);
        stage.board().ActivateSwap();
        ok = shoot(stage, dir + "/sorted.png") && ok;
        for (int i = 0; i < 4; ++i) {
            if (auto* k = stage.board().kinoAt(i)) {
                k->fallingSpeed = 18.0f;
            }
        }
        while (stage.board().uiController->proteinsDocked == 0 && stage.engine->clock().time() < 30.0f) {
            stage.engine->frame(1.0f / 60.0f);
        }
        run(stage, 0.5f);
        ok = shoot(stage, dir + "/docked.png") && ok;
    }
    {
        BoardStage stage;
        if (!stage.open(true, 2, 3, QUARVEL_TOOL_ASSETS)) {
            return 1;
        }
        stage.sortDrop(9.0f);
        if (auto* k = stage.board().kinoAt(0)) {
            k->transform().setRotation(-90.0f);
        }
        for (int i = 0; i < 4; ++i) {
            if (auto* k = stage.board().kinoAt(i)) {
                k->fallingSpeed = 18.0f;
            }
        }
        while (stage.board().lives == 3 && stage.engine->clock().time() < 30.0f) {
            stage.engine->frame(1.0f / 60.0f);
        }
        run(stage, 0.15f);
        ok = shoot(stage, dir + "/failed.png") && ok;
    }
    {
        BoardStage stage;
        if (!stage.open(true, 3, 4, QUARVEL_TOOL_ASSETS)) {
            return 1;
        }
        run(stage, 1.2f);
        stage.sortDrop(12.0f);
        stage.board().ActivateSwap();
        ok = shoot(stage, dir + "/group3.png") && ok;
    }
    {
        BoardStage stage;
        if (!stage.open(true, 2, 2, QUARVEL_TOOL_ASSETS)) {
            return 1;
        }
        qv::blocks::Game& g = stage.board();
        // Keys in lanes 7 and 12, the empty pieces in 2 and 17, all upright and resting high.
        const int keyLanes[2] = {7, 12};
        int empties = 0;
        for (int i = 0; i < 4; ++i) {
            if (auto* k = g.kinoAt(i)) {
                const float lane =
                    k->isCorrect ? static_cast<float>(keyLanes[i]) : (empties++ == 0 ? 2.0f : 17.0f);
                k->transform().setPosition(qv::Vec3{lane, 20.0f, 0.0f});
                k->transform().setRotation(0.0f);
                k->fallingSpeed = 0.0f;
            }
        }
        g.ActivateSwap();
        // The swap as the pointer makes it: the key in lane 12 selected, the piece in lane 17 next.
        qv::blocks::Tetromino* first = g.kinoAt(1);
        qv::blocks::Tetromino* second = nullptr;
        for (int i = 0; i < 4; ++i) {
            auto* k = g.kinoAt(i);
            if (k && k->transform().position().x == 17.0f) {
                second = k;
            }
        }
        first->setAlpha(0.5f);
        g.Pos1 = 12.0f;
        g.Pos2 = 17.0f;
        g.FirstKino = first;
        g.SecondKino = second;
        g.SwapKinos();
        first->setAlpha(0.5f); // keep the selection visible in the picture
        stage.engine->frame(1.0f / 120.0f);
        ok = shoot(stage, dir + "/swap.png") && ok;
        run(stage, 0.2f);
        first->setAlpha(1.0f);
        // The group move: both keys half transparent, the block moved one lane to the left (from
        // lanes 7 and 12 to 2 and 7), the empty piece it met jumped to lane 12.
        int emptyIndex = 0;
        for (int i = 0; i < 4; ++i) {
            auto* k = g.kinoAt(i);
            const qv::Vec3 p = k->transform().position();
            const float x = k->isCorrect ? (i == 0 ? 2.0f : 7.0f) : (emptyIndex++ == 0 ? 12.0f : 17.0f);
            k->transform().setPosition(qv::Vec3{x, p.y, 0.0f});
            k->setAlpha(k->isCorrect ? 0.5f : 1.0f);
        }
        ok = shoot(stage, dir + "/groupmove.png") && ok;
    }
    return ok ? 0 : 1;
}
