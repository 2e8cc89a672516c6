// The board's per-frame work and the end of a drop: the score line's drain and blink, the
// docking judgement over the bottom five rows, a failed drop (a life, half the target, a new drop)
// and a correct docking (score, quarks, high score, rating graphic, slide-away, next round).

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/input/input_service.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween.h"
#include "platform/ui/text.h"

#include <cmath>

namespace qv::blocks {

namespace {

/// Unity-style ping-pong: t runs 0..length and back, repeating.
float judgementPingPong(float t, float length) {
    // The phase within one full trip there and back. With length 1, t = 1.3 gives 0.7 on the way
    // down and t = 2.3 gives 0.3 on the way up again.
    const float cycle = std::fmod(t, 2.0f * length);
    return cycle <= length ? cycle : 2.0f * length - cycle;
}

} // namespace

void Game::update() {
    // 1. Crossing test: the last mino found at or below the score line wins.
    GameObject* line = scoreLine.get();
    // The scan is skipped while the flag is set, so minoCrossed keeps pointing at the mino that
    // raised it, and step 2 compares that same mino with the line.
    if (!isMinoBelowLine && line) {
        const float lineY = line->transform().position().y;
        for (const auto& slot : AllKinos) {
            GameObject* piece = slot.get();
            if (!piece) {
                continue;
            }
            for (Transform* mino : piece->transform().children()) {
                if (mino->position().y <= lineY) {
                    minoCrossed = &mino->gameObject();
                    isMinoBelowLine = true;
                }
            }
        }
    }
    // 2. Recovery: the crossing mino is above the line again (a piece moved up in a swap).
    if (GameObject* crossed = minoCrossed.get();
        crossed && isMinoBelowLine && line &&
        crossed->transform().position().y > line->transform().position().y) {
        // Step 1 has already run, so the drain pauses for this frame even if another mino is still
        // below the line; the next frame's scan then finds that one and raises the flag again.
        isMinoBelowLine = false;
    }
    // 3. Drain while an uncommitted drop sinks below the line.
    const BonusManager* bonus = bonusManager.get();
    Tetromino* first = kinoAt(0);
    // The piece in slot 0 speaks for the whole drop here: once it is committed the target stops
    // draining. isDeletedLine suspends the drain until a new drop clears it.
    if (first && !first->playerHasDecided && isMinoBelowLine && !(bonus && bonus->isDeletedLine)) {
        if (targetScore > 0) {
            // The drain is taken per frame, not per second. The last step can overshoot: a target
            // of 2 with a step of 3 becomes -1, and the next frame's else branch brings it back to
            // 0.
            targetScore -= subLevel();
            setText(tst, targetScore);
        } else if (targetScore < 0) {
            targetScore = 0;
            setText(tst, targetScore);
        }
        FadeInTemplate();
    }
    // 4. The pointer's board cell.
    if (const InputService* input = engine().service<InputService>()) {
        // Tetromino::selectionSteps reads this cell to decide whether a press lies in the part of
        // the board where pieces may be picked.
        mouse_pos = Round(input->screenToWorld(input->pointerPosition()));
    }
    // 5. A selection ends when any key reaches the decision line.
    if (!isFirstClick) {
        for (GameObject* key : engine().findObjectsWithTag("CorrectKino")) {
            if (key->transform().position().y <= kDecisionLine) {
                if (Tetromino* selected = FirstKino.get()) {
                    // Undoes the half opacity that the piece was given when it was picked.
                    selected->setAlpha(1.0f);
                }
                isFirstClick = true;
                break;
            }
        }
    }
    // 6. The end of a judged drop.
    CheckKinosStatus();
    // 7. Group moves.
    const int d = bonus ? bonus->numProteinsDeleted : 0;
    if (difficultyLevel == 2 || difficultyLevel == 3 || (difficultyLevel == 4 && d >= 1)) {
        HandleTwoFingersMovement();
    }
}

// Called once per frame while the target drains. The text pulses between scale 1.0 and 1.1 over
// two seconds of game time; the score line fades out and in at one unit of alpha per second, with
// isTransparent holding the direction. Alpha may pass 0 or 1 by part of a frame before the
// direction turns.
void Game::FadeInTemplate() {
    const float s = 1.0f + 0.1f * judgementPingPong(engine().clock().time(), 1.0f);
    if (GameObject* text = targetScoreText.get()) {
        text->transform().setLocalScale(Vec2{s, s});
    }
    if (!scoreLine || !ScoreLineAnimation) {
        return;
    }
    const float dt = engine().clock().deltaTime();
    if (templateAlpha >= 0.0f && !isTransparent) {
        templateAlpha -= dt;
        setScoreLineColor(Color{1.0f, 1.0f, 1.0f, templateAlpha});
        if (templateAlpha <= 0.0f) {
            isTransparent = true;
        }
    } else if (templateAlpha < 1.0f && isTransparent) {
        templateAlpha += dt;
        setScoreLineColor(Color{1.0f, 1.0f, 1.0f, templateAlpha});
        if (templateAlpha >= 1.0f) {
            isTransparent = false;
        }
    }
}

// Called by the last piece of a drop to land, after it has registered its minos, because the
// verdict is read from the grid. With a pieces group of 2 or more, a full bottom is not enough: a
// piece that is turned by even one whole degree fails the drop. Empty slots are passed over in
// that test.
void Game::DeleteDocked() {
    if (piecesGroup() >= 2) {
        for (int i = 0; i < 4; ++i) {
            const Tetromino* kino = kinoAt(i);
            if (kino && kino->angle() != 0) {
                ClearIncorrectDocking();
                return;
            }
        }
    }
    // Five full rows across the whole width are needed; a single free cell decides against the
    // drop.
    for (int x = 0; x < gridWidth; ++x) {
        for (int y = 0; y < 5; ++y) {
            if (!grid[static_cast<size_t>(x)][static_cast<size_t>(y)]) {
                ClearIncorrectDocking();
                return;
            }
        }
    }
    ClearCorrectDocking();
}

// Applies the penalty at once but leaves clearing the board to CheckKinosStatus, which sees
// CorrectTouched set and isInCorrectPlace false and takes its failure branch. The guard keeps a
// docking already judged correct from costing a life.
void Game::ClearIncorrectDocking() {
    if (isInCorrectPlace) {
        return;
    }
    if (GameObject* spark = sparkEffect.get()) {
        spark->setActive(false);
    }
    if (GameObject* key = engine().findWithTag("CorrectKino")) {
        if (auto* kino = key->getComponent<Tetromino>()) {
            ClearGrid(*kino);
        }
    }
    CorrectTouched = true;
    isInCorrectPlace = false;
    lives -= 1;
    if (GameObject* text = targetScoreText.get()) {
        text->transform().setLocalScale(Vec2{1.0f, 1.0f});
    }
    setLivesImage();
    // Integer division drops the remainder, so 75 becomes 37.
    targetScore = targetScore / 2;
    // The colour follows the number of lives left after the loss; at 0 the text keeps the colour
    // it had.
    if (ui::Text* text = tst.get()) {
        if (lives == 1) {
            text->setColor(oneLifeColor);
        } else if (lives == 2) {
            text->setColor(twoLivesColor);
        } else if (lives == 3) {
            text->setColor(threeLivesColor);
        }
    }
    setText(tst, targetScore);
}

// Pays out the docking and starts two independent animations: the rating graphic, which runs
// through MoveGraphicsBack and ResetGraphics, and the slide of the docked pieces, which ends in
// Destroyer and brings the next protein. The flags set last let CheckKinosStatus tidy the board
// meanwhile.
void Game::ClearCorrectDocking() {
    isAnimationDone = false;
    if (GameObject* spark = sparkEffect.get()) {
        spark->setActive(true);
    }
    if (GameObject* plane = GlowPlane.get()) {
        plane->setActive(true);
    }
    playSound(au_good);
    if (UIController* flow = uiController.get()) {
        flow->proteinsDocked += 1;
    }
    protein_score += targetScore;
    // One quark is paid per full 1000 points since the last payout. With tempScore 2000 and a
    // score of 4350, two quarks are added and tempScore becomes 4000, so the 350 left over counts
    // towards the next one.
    if (protein_score >= tempScore + 1000) {
        quarks += (protein_score - tempScore) / 1000;
        tempScore = (protein_score / 1000) * 1000;
        PlayerPrefsManager::SetQuarks(quarks);
        setText(qt, quarks);
        if (GameObject* glow = QuarkGlowEffect.get()) {
            if (auto* animator = glow->getComponent<Animator>()) {
                animator->setTrigger("Activate");
            }
        }
    }
    setText(t, protein_score);
    if (high_score < protein_score) {
        high_score = protein_score;
        setText(hst, high_score);
        if (ui::Text* text = hst.get()) {
            text->setColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
        }
        PlayerPrefsManager::SetHighScore(static_cast<float>(high_score));
    }

    if (lives == 1) {
        currentGraphics = Ok;
    } else if (lives == 2) {
        currentGraphics = Good;
    } else if (lives == 3) {
        currentGraphics = Great;
    }
    if (GameObject* graphic = currentGraphics.get()) {
        graphic->setActive(true);
        // The tween runs from x = -15 to where the graphic stands, so the shift by 25 sets its end
        // point and must come first. MoveGraphicsBack adds another 25 and ResetGraphics takes off
        // 50, which returns the graphic to its starting x for the next use.
        graphic->transform().translate(Vec2{25.0f, 0.0f});
        Tween::moveFromX(*graphic, -15.0f, 1.0f, Ease::OutBack).onComplete(*this, "MoveGraphicsBack");
    }

    if (GameObject* key = engine().findWithTag("CorrectKino")) {
        if (auto* kino = key->getComponent<Tetromino>()) {
            ClearGrid(*kino);
        }
    }
    GameObject* parent = proteinParent.get();
    for (auto& slot : AllKinos) {
        GameObject* piece = slot.get();
        const Tetromino* kino = piece ? piece->getComponent<Tetromino>() : nullptr;
        if (kino && kino->isCorrect) {
            if (parent) {
                piece->transform().setParent(&parent->transform());
            }
            // Emptying the slot keeps CheckKinosStatus from sending the docked pieces to the bin
            // with the rest.
            slot.reset();
        }
    }
    if (parent) {
        const Vec3 at = parent->transform().position();
        const float x = CorrectShape ? CorrectShape->transform().position().x : at.x;
        // The parent is put at its final x first, since the slide starts from x = 2 and ends where
        // the parent stands. Without a CorrectShape it ends at the parent's own x.
        parent->transform().setPosition(Vec3{x, at.y, at.z});
        AnimateFromPreviousPositionProtein(0);
    }
    WrongKinos.clear();
    for (GameObject* empty : engine().findObjectsWithTag("WrongKino")) {
        WrongKinos.emplace_back(empty);
    }
    if (difficultyLevel == 1 && ProteinType >= 0 && ProteinType < static_cast<int>(KinoNamesList.size())) {
        // Erasing moves the later names down by one, so after this ProteinType no longer refers to
        // the docked entry.
        KinoNamesList.erase(KinoNamesList.begin() + ProteinType);
    }
    CorrectTouched = true;
    isInCorrectPlace = true;
}

void Game::AnimateFromPreviousPositionProtein(int i) {
    if (i == 0) {
        if (GameObject* parent = proteinParent.get()) {
            Tween::moveFromXAtSpeed(*parent, 2.0f, kCommittedSpeed).onComplete(*this, "Destroyer");
        }
    } else {
        Tween::moveFromYAtSpeed(gameObject(), 2.0f, 1.0f);
    }
}

// Polled from update(); it acts once the drop is judged and both landing counters are 0. Both
// branches clear CorrectTouched at the end, so one judged drop is handled once.
void Game::CheckKinosStatus() {
    if (!CorrectTouched || NumAllKinos != 0 || NumWrongKinos != 0) {
        return;
    }
    for (auto& slot : AllKinos) {
        if (GameObject* piece = slot.get()) {
            if (auto* kino = piece->getComponent<Tetromino>()) {
                // The piece flies to the bin and destroys itself there, so the slot can be
                // released while it is still moving.
                kino->ClearWrongKinos();
            }
        }
        slot.reset();
    }
    for (auto& slot : WrongKinos) {
        slot.reset();
    }

    if (!isInCorrectPlace) {
        playSound(au_bad);
        minoCrossed.reset();
        isMinoBelowLine = false;
        FillList();
        BonusManager* bonus = bonusManager.get();
        if (bonus) {
            bonus->isSlowedDown = false;
        }
        WrongKinos = std::vector<Ref<GameObject>>(3);
        if (ScoreLineAnimation) {
            setScoreLineColor(Color{1.0f, 1.0f, 1.0f, 1.0f});
        }
        if (GameObject* line = scoreLine.get()) {
            line->setActive(true);
        }
        // Tetromino::onStart counts the new pieces up from 0 and links neighbours when the fourth
        // one starts, so this must be reset before the spawning below.
        kinoInitializationCounter = 0;
        const int L = difficultyLevel;
        const int d = bonus ? bonus->numProteinsDeleted : 0;
        // The two loops together fill four places when L - d lies between 0 and 4. With L = 3 and
        // d = 1, the first spawns pieces 1 and 2 and the second spawns empties 0 and 1.
        for (int j = 0; j <= L - d - 1; ++j) {
            SpawnNextTetromino(j + d);
        }
        // Sits between the loops on purpose: a count left by the first loop is dropped, while
        // anything the second adds is kept.
        NumWrongKinos = 0;
        for (int i = L - d; i <= 3; ++i) {
            logInfo("llamado desde check kino status");
            SpawnEmptyTetromino(i + d - L);
        }
        if (bonus) {
            bonus->isDeletedLine = false;
            bonus->autoDockInProgress = false;
        }
        CorrectTouched = false;
        isInCorrectPlace = false;
    } else {
        // Nothing is spawned on this branch; the next protein comes from Destroyer when the slide
        // ends.
        for (auto& column : grid) {
            for (auto& cell : column) {
                cell.reset();
            }
        }
        ResetAllVariables();
        CorrectTouched = false;
        isInCorrectPlace = false;
    }
}

// Runs when the docked pieces have finished sliding. The next protein is spawned while fewer are
// docked than the level asks for; at the full number nothing more is spawned here.
void Game::Destroyer() {
    if (GameObject* parent = proteinParent.get()) {
        engine().destroy(parent);
    }
    proteinParent.reset();
    if (GameObject* marker = engine().findWithTag("template")) {
        engine().destroy(marker);
    }
    if (GameObject* plane = GlowPlane.get()) {
        engine().destroy(plane);
    }
    GlowPlane.reset();
    if (GameObject* spark = sparkEffect.get()) {
        spark->setActive(false);
    }
    const UIController* flow = uiController.get();
    if (flow && flow->proteinsDocked > 0 && flow->proteinsDocked < flow->numProteinsToDock) {
        SpawnNextProtein();
    }
}

void Game::MoveGraphicsBack() {
    if (GameObject* graphic = currentGraphics.get()) {
        graphic->transform().translate(Vec2{25.0f, 0.0f});
        Tween::moveFromX(*graphic, 10.0f, 0.5f, Ease::OutBack).onComplete(*this, "ResetGraphics");
    }
    // The slot 0 piece hid the line and may have set its alpha to 0 when it was committed, so both
    // are restored for the next drop.
    if (ScoreLineAnimation) {
        setScoreLineColor(Color{1.0f, 1.0f, 1.0f, 1.0f});
    }
    if (GameObject* line = scoreLine.get()) {
        line->setActive(true);
    }
}

void Game::ResetGraphics() {
    isAnimationDone = true;
    if (GameObject* graphic = currentGraphics.get()) {
        graphic->setActive(false);
        graphic->transform().translate(Vec2{-50.0f, 0.0f});
    }
    currentGraphics.reset();
}

void Game::GameOver() { engine().loadScene(std::string("GameOver")); }

// Resuming sets the time scale to 1, whatever it was before the pause.
void Game::PauseGameButton() {
    if (isPaused) {
        engine().clock().setTimeScale(1.0f);
        isPaused = false;
    } else {
        engine().clock().setTimeScale(0.0f);
        isPaused = true;
    }
}

} // namespace qv::blocks
