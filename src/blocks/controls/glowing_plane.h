#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

/// The glow of the backplane behind a docked set: `GlowUp` brightens the emission colour of the
/// object's sprite (its material colour) over half a second, `GlowDown` dims it over two and
/// then switches the object off. Meant for animation events; the game's own code never calls them.
class GlowingPlane : public Component {
public:
    static void reflect(ComponentBuilder<GlowingPlane>& b);

    float emission = 0.0f;
    bool glowUp = true;
    float startTime = 0.0f;
    float elapsedTime = 0.0f;

    void onStart() override;
    void onEnable() override;
    void GlowUp();
    void GlowDown();

    /// The emission colour at full glow.
    static constexpr Color kEmissionColor{12.0f, 10.96f, 5.2f, 1.0f};

private:
    void applyEmission();
};

} // namespace qv::blocks
