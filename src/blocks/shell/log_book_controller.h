#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv {
class GameObject;
}

namespace qv::blocks {

class LevelManager;

/// The log book of the falling-block game: a thumbnail for each of the 16 drugs the riddles
/// unlock. When the screen starts, thumbnail n is shown when drug n is unlocked (or in developer
/// mode); the others keep their authored state (hidden, over a locked tile). Pressing a thumbnail
/// shows that drug's card over a dimmed panel and hides the screen's back button; the card's close
/// button hides it again. The arrays are indexed by drug number - 1 and must hold 16 entries; a
/// drug number outside 1..16 is logged as an error and does nothing.
///
/// Back (the key or the button bound to `GoBack`) first closes an open card, else goes to
/// `backScene` through `levelManager` (scene reference; optional).
class LogBookController : public Component {
public:
    static void reflect(ComponentBuilder<LogBookController>& b);

    static constexpr int kDrugCount = 16;

    std::vector<Ref<GameObject>> thumnailsArray = std::vector<Ref<GameObject>>(kDrugCount);
    std::vector<Ref<GameObject>> drugsDescriptionArray = std::vector<Ref<GameObject>>(kDrugCount);
    Ref<GameObject> DrugsUnlockedPanel;
    Ref<GameObject> mainBackButton;
    Ref<LevelManager> levelManager;
    /// Where Back leads once no card is open. Authored.
    std::string backScene = "01a Start";

    void onStart() override;

    /// Shows the card of drug `drugType` (1 to 16); logs "BLOCKS: [LogBook] drug <n> shown".
    void DisplayInfo(int drugType);
    /// Hides the card of drug `drugType` (1 to 16).
    void HideInfo(int drugType);
    void GoBack();

    /// The drug whose card is open, or 0.
    [[nodiscard]] int openDrug() const { return m_open; }

private:
    [[nodiscard]] bool checkDrug(int drugType, const char* operation) const;

    int m_open = 0;
};

} // namespace qv::blocks
