/*
 * Builds the rounds of the docking board and keeps the occupancy grid its pieces stand in. onStart
 * loads the stored scores, resets the board, fills the name lists and spawns the first round; the
 * reset has to precede spawning because it refills the lane list and empties the grid.
 * SpawnNextProtein stands proteins in adjacent lanes, drops a key for each, adds a decoy if asked,
 * and closes the free lanes with fillers and empty pieces. A drawn protein's list index passes
 * through `ProteinType` into `proteinTypes`, where it selects the matching key. Pieces and
 * proteins enter their child minos in the grid, which the row functions test, clear and shift.
 */
#include "blocks/board/game.h"

#include "blocks/board/protein_base.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/score_manager.h"
#include "blocks/shell/ui_controller.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

#include <cmath>

namespace qv::blocks {

QV_REGISTER_COMPONENT(Game);

void Game::reflect(ComponentBuilder<Game>& b) {
    b.field("ScoreLineAnimation", &Game::ScoreLineAnimation)
        .field("sparkEffect", &Game::sparkEffect)
        .field("proteinParent", &Game::proteinParent)
        .field("uiController", &Game::uiController)
        .field("oneLifeColor", &Game::oneLifeColor)
        .field("twoLivesColor", &Game::twoLivesColor)
        .field("threeLivesColor", &Game::threeLivesColor)
        .field("PlusMinus", &Game::PlusMinus)
        .field("ChangeColor", &Game::ChangeColor)
        .field("Ok", &Game::Ok)
        .field("Good", &Game::Good)
        .field("Great", &Game::Great)
        .field("CorrectShape", &Game::CorrectShape)
        .field("livesImage", &Game::livesImage)
        .field("oneLife", &Game::oneLife)
        .field("twoLives", &Game::twoLives)
        .field("threeLives", &Game::threeLives)
        .field("score_text", &Game::score_text)
        .field("quarksText", &Game::quarksText)
        .field("highScore_text", &Game::highScore_text)
        .field("targetScoreText", &Game::targetScoreText)
        .field("scoreLine", &Game::scoreLine)
        .field("au_bad", &Game::au_bad)
        .field("au_good", &Game::au_good)
        .field("au_change", &Game::au_change)
        .field("bonusManager", &Game::bonusManager)
        .field("QuarkGlowEffect", &Game::QuarkGlowEffect)
        .field("extraPiece", &Game::extraPiece)
        .op("ResetAllVariables", &Game::ResetAllVariables)
        .op("SpawnNextProtein", &Game::SpawnNextProtein)
        .op("CheckKinosStatus", &Game::CheckKinosStatus)
        .op("Destroyer", &Game::Destroyer)
        .op("MoveGraphicsBack", &Game::MoveGraphicsBack)
        .op("ResetGraphics", &Game::ResetGraphics)
        .op("GameOver", &Game::GameOver)
        .op("PauseGameButton", &Game::PauseGameButton)
        .op("ActivateSwap", &Game::ActivateSwap)
        .op("ResetSwapSelection", &Game::ResetSwapSelection);
}

// The prefix stops just before the piece number: group 3 with number 5 gives
// "Prefabs/Proteins/Level2/Protein_2.5". Groups 1 and 2 share the file stem and differ only in
// their folder. An unknown group gives an empty string, which leaves the name list empty and makes
// the draws fall back to the full protein.
std::string Game::proteinPrefix(int group) {
    switch (group) {
    case 1:
        return "Prefabs/Proteins/Level1_1Color/Protein_1.";
    case 2:
        return "Prefabs/Proteins/Level1/Protein_1.";
    case 3:
        return "Prefabs/Proteins/Level2/Protein_2.";
    case 4:
        return "Prefabs/Proteins/Level3/Protein_3.";
    default:
        return {};
    }
}

// Must stay parallel to proteinPrefix, group by group, because a protein and its key are matched
// only by their position in the two lists.
std::string Game::keyPrefix(int group) {
    switch (group) {
    case 1:
        return "Prefabs/Keys/Level1_1Color/Key_1.";
    case 2:
        return "Prefabs/Keys/Level1/Key_1.";
    case 3:
        return "Prefabs/Keys/Level2/Key_2.";
    case 4:
        return "Prefabs/Keys/Level3/Key_3.";
    default:
        return {};
    }
}

// The fallback of 1 also keeps the product in computeTargetScore from becoming zero when there is
// no level flow.
int Game::subLevel() const {
    const UIController* flow = uiController.get();
    return flow ? flow->subLevelNumber : 1;
}

int Game::piecesGroup() const {
    const UIController* flow = uiController.get();
    return flow ? flow->piecesType : 1;
}

// nullptr stands for three cases: an index out of range, a slot that is empty or whose piece was
// destroyed, and an object without a Tetromino.
Tetromino* Game::kinoAt(int i) const {
    if (i < 0 || i >= static_cast<int>(AllKinos.size())) {
        return nullptr;
    }
    GameObject* piece = AllKinos[static_cast<size_t>(i)].get();
    return piece ? piece->getComponent<Tetromino>() : nullptr;
}

// --- Start -------------------------------------------------------------------------------------

void Game::onStart() {
    m_audio = getComponent<SoundPlayer>();
    kinoInitializationCounter = 0;
    timeSinceSwapped = engine().clock().time();
    if (GameObject* spark = sparkEffect.get()) {
        spark->setActive(false);
    }
    // These assignments replace whatever the three colour fields held before the component
    // started.
    threeLivesColor = Color{0.0f, 1.0f, 0.215f, 1.0f};
    twoLivesColor = Color{0.0f, 0.0f, 1.0f, 1.0f};
    oneLifeColor = Color{1.0f, 0.0f, 0.0f, 1.0f};

    difficultyLevel = static_cast<int>(PlayerPrefsManager::GetDifficulty());
    // With any other combination the stored temporary score is kept and becomes the starting total
    // below.
    if (difficultyLevel == 1 && subLevel() == 1 && piecesGroup() == 1) {
        PlayerPrefsManager::SetTempScore(0.0f); // a new game starts
    }
    ScoreManager::PlayerScore = static_cast<int>(PlayerPrefsManager::GetTempScore());
    protein_score = ScoreManager::PlayerScore;
    if (GameObject* o = score_text.get()) {
        t = o->getComponent<ui::Text>();
    }
    setText(t, protein_score);
    tempScore = protein_score;

    quarks = PlayerPrefsManager::GetQuarks();
    if (GameObject* o = quarksText.get()) {
        o->setActive(true);
        qt = o->getComponent<ui::Text>();
    }
    setText(qt, quarks);
    high_score = static_cast<int>(PlayerPrefsManager::GetHighScore());
    if (GameObject* o = highScore_text.get()) {
        hst = o->getComponent<ui::Text>();
    }
    setText(hst, high_score);
    // Equality counts, so the high score is green from the start when both values are 0.
    if (protein_score >= high_score) {
        if (ui::Text* text = hst.get()) {
            text->setColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
        }
    }
    if (GameObject* o = targetScoreText.get()) {
        tst = o->getComponent<ui::Text>();
    }

    // Runs after `tst` is resolved, because the reset writes the target score into that label, and
    // after `difficultyLevel` is set, because the target is computed from it. Both name lists must
    // be filled before SpawnNextProtein, or it would find no protein or key names to draw.
    ResetAllVariables();
    FillProteinNamesList();
    FillKinoNamesList();
    targetScore = computeTargetScore();
    showTargetScore(threeLivesColor);
    SpawnNextProtein();
}

// Difficulty 2, sub-level 3, speed 2 and group 1 give 2 * 3 * 2 * 1 * 250 = 3000. The stored speed
// is cut to a whole number before it is multiplied, so 1.9 counts as 1 and anything below 1 makes
// the target 0.
int Game::computeTargetScore() const {
    const int speed = static_cast<int>(PlayerPrefsManager::GetSpeed());
    return difficultyLevel * subLevel() * speed * piecesGroup() * 250;
}

void Game::showTargetScore(Color color) {
    if (ui::Text* text = tst.get()) {
        text->setColor(color);
    }
    setText(tst, targetScore);
}

void Game::setText(const Ref<ui::Text>& text, int value) {
    if (ui::Text* label = text.get()) {
        label->setText(std::to_string(value));
    }
}

void Game::setScoreLineColor(Color color) {
    if (GameObject* line = scoreLine.get()) {
        if (auto* sprite = line->getComponent<SpriteRenderer>()) {
            sprite->setColor(color);
        }
    }
}

// Any other number of lives leaves the picture as it was, so at 0 the last one shown stays.
void Game::setLivesImage() {
    ui::Image* image = livesImage.get();
    if (!image) {
        return;
    }
    if (lives == 1) {
        image->setSprite(oneLife);
    } else if (lives == 2) {
        image->setSprite(twoLives);
    } else if (lives == 3) {
        image->setSprite(threeLives);
    }
}

// The board has a single player, so a new clip takes the place of the last one; an empty name
// returns before the player is touched.
void Game::playSound(const std::string& clip) {
    SoundPlayer* player = m_audio.get();
    if (!player || clip.empty()) {
        return;
    }
    player->setClip(clip);
    player->play();
}

void Game::setKinoAlpha(GameObject& piece, float alpha) {
    if (auto* kino = piece.getComponent<Tetromino>()) {
        kino->setAlpha(alpha);
    }
}

void Game::ResetAllVariables() {
    // FillList only appends, so the list is cleared first. Otherwise leftover lanes would appear
    // twice and two pieces of one drop could be given the same lane.
    KinoPositionsList.clear();
    FillList();
    isTwoFingersSwap = false;
    CorrectTouched = false;
    isInCorrectPlace = false;
    isFirstClick = true;
    isSwapActive = true;
    NumWrongKinos = 0;
    NumAllKinos = 0;
    lives = 3;
    setLivesImage();
    isMinoBelowLine = false;
    minoCrossed.reset();
    if (GameObject* o = targetScoreText.get()) {
        o->transform().setLocalScale(Vec2{1.0f, 1.0f});
    }
    if (ui::Text* text = tst.get()) {
        text->setColor(Color::black());
    }
    // Computed afresh because the target is lowered during play and the sub-level or group may
    // have changed since the last reset.
    targetScore = computeTargetScore();
    showTargetScore(threeLivesColor);
    proteinTypes.fill(0);
    proteinPositions.fill(0);
    WrongKinos = std::vector<Ref<GameObject>>(3);
    // Resetting a slot here, or a grid cell below, only drops the handle; the object itself is not
    // destroyed. Objects that should disappear have to be destroyed separately, as DeleteMinoAt
    // does.
    for (auto& slot : AllKinos) {
        slot.reset();
    }
    for (auto& slot : ProteinPieces) {
        slot.reset();
    }
    for (auto& column : grid) {
        for (auto& cell : column) {
            cell.reset();
        }
    }
}

// --- Name lists and draws ----------------------------------------------------------------------

void Game::FillProteinNamesList() {
    ProteinNamesList.clear();
    const std::string prefix = proteinPrefix(piecesGroup());
    if (prefix.empty()) {
        return;
    }
    for (int n = 1; n <= 8; ++n) {
        ProteinNamesList.push_back(prefix + std::to_string(n));
    }
}

// Numbers run from 1 to 8 in the same order as in FillProteinNamesList, so index 0 is number 1 in
// both lists and one index selects a protein and its key.
void Game::FillKinoNamesList() {
    KinoNamesList.clear();
    const std::string prefix = keyPrefix(piecesGroup());
    if (prefix.empty()) {
        return;
    }
    for (int n = 1; n <= 8; ++n) {
        KinoNamesList.push_back(prefix + std::to_string(n));
    }
}

void Game::FillList() {
    for (int lane : kLanes) {
        KinoPositionsList.push_back(lane);
    }
}

int Game::GetNonRepeatRandom() {
    if (KinoPositionsList.empty()) {
        return -1;
    }
    // The upper bound is exclusive: with four lanes left the draw is 0 to 3, so the size can be
    // passed as it is.
    const int i = engine().random().range(0, static_cast<int>(KinoPositionsList.size()));
    const int lane = KinoPositionsList[static_cast<size_t>(i)];
    KinoPositionsList.erase(KinoPositionsList.begin() + i);
    return lane;
}

int Game::GetNonRepeatRandomForExtraKino() {
    if (KinoPositionsList.empty()) {
        return -1;
    }
    const int i = engine().random().range(0, static_cast<int>(KinoPositionsList.size()));
    // The lane stays in the list on purpose: a later filler draw takes it out, and
    // SpawnEmptyTetromino then gives that lane up to the decoy.
    return KinoPositionsList[static_cast<size_t>(i)];
}

std::string Game::GetNonRepeatRandomProteinName() {
    if (ProteinNamesList.empty()) {
        return kProteinFull;
    }
    const int i = engine().random().range(0, static_cast<int>(ProteinNamesList.size()));
    ProteinType = i;
    std::string name = ProteinNamesList[static_cast<size_t>(i)];
    // Only the protein name is removed; the key must stay, since SpawnNextTetromino still looks it
    // up by this index. Before the next draw the same entry has to leave `KinoNamesList` too.
    // After index 2 is removed here, the protein once at index 3 moves to 2, where the key list
    // would still hold the old key.
    ProteinNamesList.erase(ProteinNamesList.begin() + i);
    return name;
}

std::string Game::GetRandomProteinName() {
    if (ProteinNamesList.empty()) {
        return kProteinFull;
    }
    // Nothing is removed, so the same protein can stand more than once in a round and both lists
    // keep their common order.
    const int i = engine().random().range(0, static_cast<int>(ProteinNamesList.size()));
    ProteinType = i;
    return ProteinNamesList[static_cast<size_t>(i)];
}

std::string Game::GetCorrectKinoName(int type) {
    if (KinoNamesList.empty()) {
        return kEmpty;
    }
    if (type < 0 || type >= static_cast<int>(KinoNamesList.size())) {
        // The lists are kept aligned; an index past the key list would be a fault of the caller.
        logError("Game: [GetCorrectKinoName] key index " + std::to_string(type) + " outside the key list");
        return kEmpty;
    }
    return KinoNamesList[static_cast<size_t>(type)];
}

Vec2 Game::GetRandomProteinPosition() {
    Random& random = engine().random();
    // L proteins stand five columns apart starting here, so the first may use only the 5 - L
    // leftmost lanes. With L = 2 the choices are 2, 7 and 12, and 12 puts the second at 17, the
    // last lane. With L = 4 only lane 2 fits, which is the default.
    int x = 2;
    switch (static_cast<int>(PlayerPrefsManager::GetDifficulty())) {
    case 1:
        x = kLanes[static_cast<size_t>(random.range(0, 4))];
        break;
    case 2:
        x = kLanes[static_cast<size_t>(random.range(0, 3))];
        break;
    case 3:
        x = kLanes[static_cast<size_t>(random.range(0, 2))];
        break;
    default:
        x = 2;
        break;
    }
    return Vec2{static_cast<float>(x), kProteinY};
}

// --- Spawning ----------------------------------------------------------------------------------

GameObject* Game::spawnPiece(const std::string& path, Vec3 position, float rotation) {
    // A failed spawn is logged and turned into nullptr, so each caller can leave its slot empty
    // and carry on with the round.
    auto spawned = instantiate(path, position, rotation);
    if (!spawned.ok()) {
        logError(spawned.error());
        return nullptr;
    }
    GameObject* copy = spawned.value();
    copy->setName(copy->name() + "(Clone)");
    return copy;
}

void Game::riseFromBottom(GameObject& protein) { Tween::moveFromY(protein, 0.0f, 1.0f, Ease::OutBack); }

float Game::randomKeyRotation() {
    // The range gives 1 to 4, one number for each quarter turn; 1 has no case of its own and takes
    // the default of no turn.
    switch (engine().random().range(1, 5)) {
    case 2:
        return -180.0f;
    case 3:
        return -90.0f;
    case 4:
        return -270.0f;
    default:
        return 0.0f;
    }
}

// Expects the lanes of the drop in `KinoPositionsList`, as ResetAllVariables leaves them: every
// key and empty piece spawned below takes one out.
void Game::SpawnNextProtein() {
    if (!proteinParent) {
        proteinParent = engine().createObject("ProteinParent");
    }
    BonusManager* bonus = bonusManager.get();
    if (bonus) {
        // SpawnEmptyTetromino reads this count to decide how it picks a slot; zero selects the
        // plain append that a fresh round needs.
        bonus->numProteinsDeleted = 0;
    }
    kinoInitializationCounter = 0;
    NumWrongKinos = 0;
    // Must be zero before the first piece, because it also serves as the index of the next free
    // slot in `AllKinos` for the empty pieces.
    NumAllKinos = 0;
    const int L = static_cast<int>(PlayerPrefsManager::GetDifficulty());
    templateAlpha = 0.5f;
    isTransparent = false;

    const Vec2 start = GetRandomProteinPosition();
    const int a = static_cast<int>(start.x);
    Transform* parent = &proteinParent->transform();

    // With one protein per round the name is taken out of the list, so it does not come back until
    // the list is refilled. With more, names are drawn without removal.
    const std::string firstName = L == 1 ? GetNonRepeatRandomProteinName() : GetRandomProteinName();
    GameObject* first = spawnPiece(firstName, Vec3{start.x, kProteinY, 0.0f}, 0.0f);
    ProteinPieces[0] = first;
    // Copied at once, because the next draw overwrites `ProteinType`; SpawnNextTetromino reads the
    // copy to choose the key.
    proteinTypes[0] = ProteinType;
    proteinPositions[0] = a;
    if (first) {
        if (auto* base = first->getComponent<ProteinBase>()) {
            UpdateProteinBase(*base);
        }
        first->transform().setParent(parent);
    }

    // The backplane lies flat behind the bottom rows in this 2D board.
    if (GameObject* plane = spawnPiece(kGlowingBackplane, Vec3{9.53f, 2.56f, 2.52f}, 0.0f)) {
        GlowPlane = plane;
        plane->setActive(false);
        plane->transform().setParent(parent);
    }
    if (bonus) {
        bonus->isSlowedDown = false;
    }
    SpawnNextTetromino(0);
    // The rise starts only after UpdateProteinBase, which enters minos by their current world
    // position; a protein already in motion would be entered in the wrong cells.
    if (first) {
        riseFromBottom(*first);
    }

    // The rest stand to the right of the first: L = 3 with a = 7 gives lanes 7, 12 and 17. The
    // bound of 4 protects the four-slot arrays if the stored difficulty is larger.
    for (int i = 1; i < L && i < 4; ++i) {
        const std::string name = GetRandomProteinName();
        const int x = a + 5 * i;
        GameObject* protein = spawnPiece(name, Vec3{static_cast<float>(x), kProteinY, 0.0f}, 0.0f);
        ProteinPieces[static_cast<size_t>(i)] = protein;
        proteinTypes[static_cast<size_t>(i)] = ProteinType;
        proteinPositions[static_cast<size_t>(i)] = x;
        if (protein) {
            if (auto* base = protein->getComponent<ProteinBase>()) {
                UpdateProteinBase(*base);
            }
            protein->transform().setParent(parent);
        }
        SpawnNextTetromino(i);
        if (protein) {
            riseFromBottom(*protein);
        }
    }

    // Placed between the keys and the fillers: the keys have already taken their lanes, so the
    // decoy cannot share one with them, and the empty pieces drawn later can leave its lane out.
    // It gets slot L, the first after the keys.
    if (extraPiece) {
        SpawnExtraTetromino(L);
    }

    // Walks the lanes from left to right and closes those without a protein. With L = 2 and
    // proteins at 7 and 12, lane 2 gets filler 0 in slot 2 and lane 17 gets filler 1 in slot 3.
    // Slots L to 3 of `proteinPositions` must not still hold lanes of an earlier round, or those
    // lanes would count as taken; the 0 written by the reset matches no lane.
    if (L != 4) {
        int k = 0;
        for (int lane : kLanes) {
            bool taken = false;
            for (int p : proteinPositions) {
                taken = taken || p == lane;
            }
            if (taken || L + k >= 4) {
                continue;
            }
            GameObject* filler =
                spawnPiece(kProteinFull, Vec3{static_cast<float>(lane), kProteinY, 0.0f}, 0.0f);
            const auto slot = static_cast<size_t>(L + k);
            ProteinPieces[slot] = filler;
            proteinTypes[slot] = 0;
            proteinPositions[slot] = lane;
            if (filler) {
                if (auto* base = filler->getComponent<ProteinBase>()) {
                    UpdateProteinBase(*base);
                }
                filler->transform().setParent(parent);
            }
            SpawnEmptyTetromino(k);
            if (filler) {
                riseFromBottom(*filler);
            }
            ++k;
        }
    }
    // The decoy holds its lane in this first drop only: a repeated drop has no decoy, so none of
    // its empty pieces may be left out.
    extraPos = 0;

    if (bonus) {
        bonus->autoDockInProgress = false;
        bonus->isDeletedLine = false;
        bonus->deletedProteinIndex = 3;
    }
}

void Game::SpawnNextTetromino(int positionIndex) {
    if (positionIndex < 0 || positionIndex >= 4) {
        return;
    }
    isFirstClick = true;
    isSwapActive = true;
    CorrectTouched = false;
    isInCorrectPlace = false;
    const std::string name = GetCorrectKinoName(proteinTypes[static_cast<size_t>(positionIndex)]);
    // Drawn from all lanes still free, not tied to the protein's own lane, so the key of a protein
    // at 7 may well fall at 17.
    const int lane = GetNonRepeatRandom();
    const float rotation = randomKeyRotation();
    if (lane < 0) {
        return; // no lane left: nothing can fall
    }
    GameObject* key = spawnPiece(name, Vec3{static_cast<float>(lane), kSpawnY, 0.0f}, rotation);
    if (!key) {
        return;
    }
    key->setTag("CorrectKino");
    if (auto* kino = key->getComponent<Tetromino>()) {
        kino->isCorrect = true;
        // The piece is spawned already turned, so the cells entered here match its rotated shape.
        UpdateGrid(*kino);
    }
    // Outside 1 to 3 lives, or with `PlusMinus` on, the key keeps the colours of its template.
    if (!PlusMinus && ChangeColor && lives >= 1 && lives <= 3) {
        const Color tint = lives == 3 ? threeLivesColor : (lives == 2 ? twoLivesColor : oneLifeColor);
        for (SpriteRenderer* sprite : key->getComponentsInChildren<SpriteRenderer>(true)) {
            sprite->setColor(tint);
        }
    }
    // The slot is the protein's index, so key and protein can be paired by position; the count
    // grows only when a key was really spawned.
    AllKinos[static_cast<size_t>(positionIndex)] = key;
    NumAllKinos += 1;
}

void Game::SpawnEmptyTetromino(int positionIndex) {
    const int lane = GetNonRepeatRandom();
    if (lane < 0) {
        return;
    }
    // The draw has already removed the lane, so skipping it keeps the sums right. With L = 1 and a
    // decoy, three fillers draw the three remaining lanes and one is given up: one key, one decoy
    // and two empty pieces make four. Without a decoy `extraPos` is 0, which is no lane.
    if (extraPiece && lane == extraPos) {
        return; // the decoy holds this lane
    }
    GameObject* empty = spawnPiece(kEmpty, Vec3{static_cast<float>(lane), kSpawnY, 0.0f}, 0.0f);
    if (!empty) {
        return;
    }
    empty->setName("Empty(Clone)");
    empty->setTag("WrongKino");
    if (auto* kino = empty->getComponent<Tetromino>()) {
        UpdateGrid(*kino);
    }
    if (positionIndex >= 0) {
        if (static_cast<size_t>(positionIndex) >= WrongKinos.size()) {
            WrongKinos.resize(static_cast<size_t>(positionIndex) + 1);
        }
        WrongKinos[static_cast<size_t>(positionIndex)] = empty;
    }
    const BonusManager* bonus = bonusManager.get();
    // While no protein has been deleted, pieces are appended: after a single key the count is 1,
    // so the empties go to slots 1, 2 and 3. Otherwise slots may have gaps, and the piece takes
    // the first free one from `positionIndex` upwards; with 1 occupied and 2 free it goes to 2.
    if (!bonus || bonus->numProteinsDeleted <= 0) {
        if (NumAllKinos >= 0 && NumAllKinos < 4) {
            AllKinos[static_cast<size_t>(NumAllKinos)] = empty;
        }
    } else {
        for (int i = positionIndex; i <= positionIndex + 3 && i < 4; ++i) {
            if (i >= 0 && !AllKinos[static_cast<size_t>(i)]) {
                AllKinos[static_cast<size_t>(i)] = empty;
                break;
            }
        }
    }
    NumWrongKinos += 1;
    NumAllKinos += 1;
}

void Game::SpawnExtraTetromino(int positionIndex) {
    // With four proteins every lane and every slot of the drop is taken: there is no decoy.
    if (positionIndex < 0 || positionIndex >= 4) {
        return;
    }
    extraPos = GetNonRepeatRandomForExtraKino();
    if (extraPos < 0) {
        // Back to 0, the value that matches no lane, so that no empty piece is left out for a
        // decoy that does not exist.
        extraPos = 0;
        return;
    }
    // Picks one of the first three slots, which may lie beyond the round's proteins. After a reset
    // such a slot holds 0, and the decoy then takes the first key of the list.
    const int r = engine().random().range(0, 3);
    const std::string name = GetCorrectKinoName(proteinTypes[static_cast<size_t>(r)]);
    GameObject* decoy =
        spawnPiece(name, Vec3{static_cast<float>(extraPos), kSpawnY, 0.0f}, randomKeyRotation());
    if (!decoy) {
        return;
    }
    decoy->setTag("CorrectKino");
    AllKinos[static_cast<size_t>(positionIndex)] = decoy;
    NumAllKinos += 1;
    if (auto* kino = decoy->getComponent<Tetromino>()) {
        // The decoy carries the same tag as a real key and may even have the right shape; this
        // flag is what tells them apart.
        kino->isCorrect = false;
        UpdateGrid(*kino);
    }
}

// --- Grid --------------------------------------------------------------------------------------

namespace {

// Tested on floats before the caller converts to an unsigned index, because converting a negative
// float to an unsigned type is undefined.
bool boardCellInBoard(Vec2 cell) {
    return cell.x >= 0.0f && cell.x < static_cast<float>(Game::gridWidth) && cell.y >= 0.0f &&
           cell.y < static_cast<float>(Game::gridHeight);
}

// Searches the whole grid by owner instead of computing cells from positions, since the piece may
// have moved since it was entered. Only minos directly under the owner match, so a cell that
// another piece has taken over meanwhile is left alone.
void boardClearChildrenOf(const GameObject& owner) {
    for (auto& column : Game::grid) {
        for (auto& cell : column) {
            GameObject* mino = cell.get();
            if (mino && mino->transform().parent() == &owner.transform()) {
                cell.reset();
            }
        }
    }
}

// The old cells are cleared first, or a moving piece would leave a trail of occupied cells.
// Entering a mino overwrites whatever the cell held, so a move has to be checked for collisions
// before this is called.
void boardRegisterChildrenOf(GameObject& owner) {
    boardClearChildrenOf(owner);
    for (Transform* child : owner.transform().children()) {
        const Vec2 cell = Game::Round(Vec2{child->position().x, child->position().y});
        // Cells beside the board or below its floor cannot be held; the piece's validity test
        // stops it before it gets there, so only a malformed template reaches this.
        if (!boardCellInBoard(cell)) {
            continue;
        }
        Game::grid[static_cast<size_t>(cell.x)][static_cast<size_t>(cell.y)] = &child->gameObject();
    }
}

} // namespace

// Examples: 2.5 gives 2, 3.5 gives 4, and -0.4 gives 0.
Vec2 Game::Round(Vec2 pos) {
    // nearbyint rounds halves to even in the default rounding mode; + 0.0f turns -0 into 0.
    return Vec2{std::nearbyint(pos.x) + 0.0f, std::nearbyint(pos.y) + 0.0f};
}

// Pieces and proteins share the same two helpers; the component serves only to reach the object
// whose children are the minos.
void Game::UpdateGrid(Tetromino& piece) { boardRegisterChildrenOf(piece.gameObject()); }
void Game::ClearGrid(Tetromino& piece) { boardClearChildrenOf(piece.gameObject()); }
void Game::UpdateProteinBase(ProteinBase& base) { boardRegisterChildrenOf(base.gameObject()); }
void Game::ClearProteinBase(ProteinBase& base) { boardClearChildrenOf(base.gameObject()); }

// Casting cuts toward zero, so an unrounded x of -0.6 would pass as column 0. Put positions
// through Round first, which makes it -1 and gets it refused. A piece above the top row still
// counts as inside.
bool Game::CheckIsInsideGrid(Vec2 pos) const {
    const int x = static_cast<int>(pos.x);
    const int y = static_cast<int>(pos.y);
    return x >= 0 && x < gridWidth && y >= 0;
}

// nullptr means either a free cell or a position off the grid; a caller that must tell them apart
// needs CheckIsInsideGrid as well.
GameObject* Game::GetTransfromAtGridPosition(Vec2 pos) const {
    if (pos.y > static_cast<float>(gridHeight - 1)) {
        return nullptr;
    }
    const int x = static_cast<int>(pos.x);
    const int y = static_cast<int>(pos.y);
    if (x < 0 || x >= gridWidth || y < 0) {
        return nullptr;
    }
    return grid[static_cast<size_t>(x)][static_cast<size_t>(y)].get();
}

// All 20 columns count, across the four lanes, so a single gap under any lane keeps the row from
// being full. A destroyed mino counts as a gap.
bool Game::IsFullRowAt(int y) const {
    if (y < 0 || y >= gridHeight) {
        return false;
    }
    for (int x = 0; x < gridWidth; ++x) {
        if (!grid[static_cast<size_t>(x)][static_cast<size_t>(y)]) {
            return false;
        }
    }
    return true;
}

void Game::DeleteMinoAt(int y) {
    if (y < 0 || y >= gridHeight) {
        return;
    }
    for (int x = 0; x < gridWidth; ++x) {
        auto& cell = grid[static_cast<size_t>(x)][static_cast<size_t>(y)];
        if (GameObject* mino = cell.get()) {
            engine().destroy(mino);
        }
        // Cleared explicitly, so the cell reads empty at once and does not depend on when the
        // engine finishes the destruction.
        cell.reset();
    }
}

// Row 0 has nowhere to go and is refused. Free cells are not copied down, so row y - 1 should
// already be empty; a mino left there under a gap would stay where it is.
void Game::MoveRowDown(int y) {
    if (y < 1 || y >= gridHeight) {
        return;
    }
    for (int x = 0; x < gridWidth; ++x) {
        auto& cell = grid[static_cast<size_t>(x)][static_cast<size_t>(y)];
        if (GameObject* mino = cell.get()) {
            grid[static_cast<size_t>(x)][static_cast<size_t>(y - 1)] = mino;
            cell.reset();
            mino->transform().translate(Vec2{0.0f, -1.0f});
        }
    }
}

void Game::MoveAllRowsDown(int y) {
    // Goes from the bottom up, so each row moves into one just vacated. From the top down, row 11
    // would overwrite row 10 before that had moved.
    for (int row = y; row < gridHeight; ++row) {
        MoveRowDown(row);
    }
}

void Game::DeleteRow() {
    for (int y = 0; y < gridHeight; ++y) {
        if (IsFullRowAt(y)) {
            DeleteMinoAt(y);
            MoveAllRowsDown(y + 1);
            // Stepping back makes the loop test the same row again, now holding what was above it.
            // With rows 3 and 4 full, deleting 3 brings the old row 4 down to 3, and moving on to
            // 4 would miss it. The loop ends because each repeat removes a full row of minos.
            --y;
        }
    }
}

// One mino over the top is enough. Positions are rounded first, so y = 34.4 still belongs to row
// 34, while 34.6 becomes 35 and counts as above.
bool Game::CheckIsAboveGrid(Tetromino& piece) const {
    for (Transform* child : piece.transform().children()) {
        const Vec2 cell = Round(Vec2{child->position().x, child->position().y});
        if (cell.y > static_cast<float>(gridHeight - 1)) {
            return true;
        }
    }
    return false;
}

} // namespace qv::blocks
