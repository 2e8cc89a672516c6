#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <array>
#include <string>
#include <vector>

namespace qv {
class GameObject;
class SoundPlayer;
namespace ui {
class Image;
class Text;
} // namespace ui
} // namespace qv

namespace qv::blocks {

class BonusManager;
class ProteinBase;
class Tetromino;
class UIController;

/// The board of the falling-block docking game: one per level scene, on the object tagged
/// "GameController" (pieces and keyboard commands find it there). It owns the class-level
/// occupancy grid of unit cells, the row of proteins standing at the bottom, and the current drop
/// of four pieces ("kinos") falling from the top, one per lane.
///
/// Geometry: one world unit is one cell; 20 columns (x 0..19) by 35 rows (y 0..34); four lanes of
/// five columns addressed by their centre column 2, 7, 12, 17. Proteins stand with their origin at
/// y = 2 and fill rows from 0 up; pieces spawn at y = 25; the decision line is y = 8. A mino (a
/// unit square of a piece or protein, a child object of it) sits in the cell `Round` of its world
/// position.
///
/// A correct docking: the bottom five rows of the whole board completely filled, and (groups 2 to
/// 4) no piece of the drop turned. A failed drop costs a life and halves the target score; a new
/// drop falls for the same proteins. A correct docking scores the target, pays a quark per full
/// 1000 points, shows the rating graphic and slides the docked set away; the next round follows
/// while the sub-level still has proteins to dock.
///
/// Collaborators, all scene references: `uiController` (sub-level, group, dockings), `bonusManager`
/// (round flags), the texts, images, sounds and graphics below. The level flow reads `lives`,
/// `isAnimationDone`, `protein_score` and its own `proteinsDocked` every frame; it calls
/// `ResetAllVariables`, `FillProteinNamesList`, `FillKinoNamesList` and `SpawnNextProtein`.
class Game : public Component {
public:
    static void reflect(ComponentBuilder<Game>& b);

    // --- Class-level board ----------------------------------------------------------------------
    static constexpr int gridWidth = 20;
    static constexpr int gridHeight = 35;
    /// Occupancy: `grid[x][y]` is the mino in cell (x, y), or none (a destroyed mino reads none).
    /// Class-level: it outlives a scene; every level scene clears it on start.
    static inline std::array<std::array<Ref<GameObject>, gridHeight>, gridWidth> grid{};
    static inline bool isDebug = false;
    static inline bool isDemo = false;
    static inline bool isDemoTamrix = false;
    static inline bool isNoScience = false;

    /// Lane centres, left to right.
    static constexpr std::array<int, 4> kLanes = {2, 7, 12, 17};
    static constexpr float kProteinY = 2.0f;
    static constexpr float kSpawnY = 25.0f;
    static constexpr float kDecisionLine = 8.0f;
    static constexpr float kCommittedSpeed = 18.0f;

    // --- Template paths -------------------------------------------------------------------------
    static inline const std::string kProteinFull = "Prefabs/Protein_Full";
    static inline const std::string kEmpty = "Prefabs/Empty";
    static inline const std::string kGlowingBackplane = "Prefabs/Glowing Backplane";
    /// The protein and key prefixes of piece-type group 1..4 (the number 1..8 follows); empty
    /// for another group.
    [[nodiscard]] static std::string proteinPrefix(int group);
    [[nodiscard]] static std::string keyPrefix(int group);

    // --- Authored (scene) -----------------------------------------------------------------------
    bool ScoreLineAnimation = false;
    Ref<GameObject> sparkEffect;
    /// Parent of the round's proteins, fillers and backplane; made when absent.
    Ref<GameObject> proteinParent;
    Ref<UIController> uiController;
    Color oneLifeColor{1, 0, 0, 1};
    Color twoLivesColor{0, 0, 1, 1};
    Color threeLivesColor{0, 1, 0, 1};
    bool PlusMinus = false;
    bool ChangeColor = false;
    Ref<GameObject> Ok;
    Ref<GameObject> Good;
    Ref<GameObject> Great;
    /// Its x is where the docked set slides to.
    Ref<GameObject> CorrectShape;
    Ref<ui::Image> livesImage;
    /// Lives pictures (sprite names) for the lives image.
    std::string oneLife;
    std::string twoLives;
    std::string threeLives;
    Ref<GameObject> score_text;
    Ref<GameObject> quarksText;
    Ref<GameObject> highScore_text;
    Ref<GameObject> targetScoreText;
    /// The score line, an object with a sprite.
    Ref<GameObject> scoreLine;
    /// Clips of a failed docking, a correct docking and a swap, played on the board's own
    /// `SoundPlayer`.
    std::string au_bad;
    std::string au_good;
    std::string au_change;
    Ref<BonusManager> bonusManager;
    /// An object with an animator taking the trigger "Activate".
    Ref<GameObject> QuarkGlowEffect;
    /// Add a decoy key to the first drop of each round.
    bool extraPiece = false;

    // --- State ----------------------------------------------------------------------------------
    bool CorrectTouched = false;
    bool isInCorrectPlace = false;
    float templateAlpha = 1.0f;
    bool isTransparent = false;
    /// List index of the protein chosen last.
    int ProteinType = 0;
    /// The empty pieces of the drop, by filler number (3 slots; after a correct docking, every
    /// object tagged "WrongKino").
    std::vector<Ref<GameObject>> WrongKinos = std::vector<Ref<GameObject>>(3);
    /// The pieces of the drop; slot i < L holds the key of protein i.
    std::array<Ref<GameObject>, 4> AllKinos{};
    /// Proteins (slots 0..L-1) then fillers.
    std::array<Ref<GameObject>, 4> ProteinPieces{};
    Ref<GameObject> currentGraphics;
    /// The rating graphic has finished (read by the level flow).
    bool isAnimationDone = false;
    /// Lane centres not yet given to a piece of this drop.
    std::vector<int> KinoPositionsList;
    std::vector<std::string> ProteinNamesList;
    std::vector<std::string> KinoNamesList;
    std::array<int, 4> proteinPositions{};
    std::array<int, 4> proteinTypes{};
    int NumWrongKinos = 0;
    int NumAllKinos = 0;
    /// Pointer cell, updated every frame.
    Vec2 mouse_pos;
    /// Pointer cell where the current group move last stepped.
    Vec2 mousePosOnTouch;
    /// x of the first and second selected piece; 0 is none.
    float Pos1 = 0.0f;
    float Pos2 = 0.0f;
    Ref<Tetromino> FirstKino;
    Ref<Tetromino> SecondKino;
    bool isTwoFingersSwap = false;
    /// Game time of the last completed swap.
    float timeSinceSwapped = 0.0f;
    std::array<Ref<GameObject>, 2> CorrectKinos2{};
    std::array<Ref<GameObject>, 3> CorrectKinos3{};
    Ref<GameObject> wrongKino3;
    bool isFirstClick = true;
    /// Pieces may fall, be selected and turned; false while a swap is animated.
    bool isSwapActive = true;
    /// L, proteins per round (1 to 4), from "difficulty".
    int difficultyLevel = 1;
    int protein_score = 0;
    Ref<ui::Text> t;
    int tempScore = 0;
    int quarks = 0;
    Ref<ui::Text> qt;
    int high_score = 0;
    Ref<ui::Text> hst;
    int targetScore = 0;
    Ref<ui::Text> tst;
    int lives = 3;
    Ref<GameObject> minoCrossed;
    bool isPaused = false;
    bool isMinoBelowLine = false;
    Ref<GameObject> GlowPlane;
    int kinoInitializationCounter = 0;
    int extraPos = 0;

    // --- Engine moments -------------------------------------------------------------------------
    /// Reads the store, clears the board, fills the name lists, computes the target, spawns the
    /// first round.
    void onStart() override;
    /// Score-line crossing and drain, pointer cell, selection time-out, drop status, group moves.
    void update() override;

    // --- Round set-up ---------------------------------------------------------------------------
    /// Empties the drop state, the arrays and the grid; lives back to 3; a fresh target score.
    void ResetAllVariables();
    void FillProteinNamesList();
    void FillKinoNamesList();
    /// Appends 2, 7, 12, 17 to `KinoPositionsList` (without clearing it).
    void FillList();
    /// A lane drawn from `KinoPositionsList` and removed from it; -1 when it is empty.
    [[nodiscard]] int GetNonRepeatRandom();
    /// The same draw, the lane kept in the list.
    [[nodiscard]] int GetNonRepeatRandomForExtraKino();
    /// A protein name drawn and removed (`ProteinType` = its index); "Prefabs/Protein_Full" when
    /// the list is empty.
    [[nodiscard]] std::string GetNonRepeatRandomProteinName();
    /// The same draw without removal.
    [[nodiscard]] std::string GetRandomProteinName();
    /// The key name at `ProteinType`; "Prefabs/Empty" when the key list is empty.
    [[nodiscard]] std::string GetCorrectKinoName(int ProteinType);
    /// (x, 2): the first lane of L adjacent protein lanes, drawn by L.
    [[nodiscard]] Vec2 GetRandomProteinPosition();
    /// One round: proteins, backplane, fillers and the first drop.
    void SpawnNextProtein();
    /// The key of protein `positionIndex`, at a drawn lane, randomly turned.
    void SpawnNextTetromino(int positionIndex);
    /// Filler piece number `positionIndex` (skipped on the decoy's lane).
    void SpawnEmptyTetromino(int positionIndex);
    /// The decoy key, stored at `AllKinos[positionIndex]`.
    void SpawnExtraTetromino(int positionIndex);

    // --- Grid -----------------------------------------------------------------------------------
    /// Re-registers the piece's minos (minos above the top row are left out).
    void UpdateGrid(Tetromino& piece);
    void ClearGrid(Tetromino& piece);
    void UpdateProteinBase(ProteinBase& base);
    void ClearProteinBase(ProteinBase& base);
    /// x truncated in [0, 20) and y truncated >= 0 (no upper limit).
    [[nodiscard]] bool CheckIsInsideGrid(Vec2 pos) const;
    /// The mino at the cell (coordinates truncated), or nullptr; nullptr above the top row.
    [[nodiscard]] GameObject* GetTransfromAtGridPosition(Vec2 pos) const;
    /// Each coordinate to the nearest integer, exact halves to the even one.
    [[nodiscard]] static Vec2 Round(Vec2 pos);
    [[nodiscard]] bool IsFullRowAt(int y) const;
    void DeleteMinoAt(int y);
    void MoveRowDown(int y);
    void MoveAllRowsDown(int y);
    void DeleteRow();
    [[nodiscard]] bool CheckIsAboveGrid(Tetromino& piece) const;

    // --- Judgement, clearing, scoring -----------------------------------------------------------
    void FadeInTemplate();
    /// Acts once every piece of a judged drop has landed: flights to the bin, then a new drop
    /// (failed) or the end of the round (correct).
    void CheckKinosStatus();
    /// The judgement, when the last piece of a drop landed.
    void DeleteDocked();
    void ClearIncorrectDocking();
    void ClearCorrectDocking();
    void AnimateFromPreviousPositionProtein(int i);
    /// End of the slide-away: the docked set goes; the next round or the level flow follows.
    void Destroyer();
    void MoveGraphicsBack();
    void ResetGraphics();
    /// Loads the scene "GameOver" (bound in the scene).
    void GameOver();
    /// Toggles the time scale between 0 and 1 (bound to the pause button).
    void PauseGameButton();

    // --- Swaps and group moves ------------------------------------------------------------------
    void HandleTwoFingersMovement();
    void SwapKinos();
    void SwapKinosAnimation(Tetromino& first, Vec3 firstPrevious, Tetromino& second, Vec3 secondPrevious);
    /// End of the swap motion: pieces move again, end sprites refreshed.
    void ActivateSwap();
    void ResetSwapSelection();

    /// The piece component in slot i of `AllKinos`, or nullptr.
    [[nodiscard]] Tetromino* kinoAt(int i) const;
    /// The sub-level (1 when there is no level flow) and the group (likewise 1).
    [[nodiscard]] int subLevel() const;
    [[nodiscard]] int piecesGroup() const;

private:
    [[nodiscard]] int computeTargetScore() const;
    void showTargetScore(Color color);
    void setText(const Ref<ui::Text>& text, int value);
    void setScoreLineColor(Color color);
    void setLivesImage();
    void playSound(const std::string& clip);
    /// Spawns a template copy; logs and returns nullptr on error.
    GameObject* spawnPiece(const std::string& path, Vec3 position, float rotation);
    void riseFromBottom(GameObject& protein);
    [[nodiscard]] float randomKeyRotation();
    [[nodiscard]] int countOfProteinsLeft() const;
    void setKinoAlpha(GameObject& piece, float alpha);
    void stepGroupMove();
    void endGroupMove(int A);

    Ref<SoundPlayer> m_audio;
};

} // namespace qv::blocks
