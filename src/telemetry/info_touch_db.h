#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "telemetry/collect_data.h"

namespace qv::telemetry {

/// Reports a key's selections and rotations to the scene's recorder. One per key, on the key's
/// template; the template binds `SendSelectedKey` to the key being selected and `SendRotatedKey`
/// to each quarter turn.
///
/// The key's matching id: when it starts, the component looks on its object and the object's
/// children for a component registered as "CheckToPoint" with an int field "proteinKeyMatchingID"
/// and takes that; without one, `KeyID` keeps the value set in data or by code.
class InfoTouchDB : public Component {
public:
    /// The recorder, found when this starts; none reads as null (nothing is reported).
    Ref<CollectData> collectdata;
    /// This key's own tallies, 0 when it starts.
    int NumberOfTimeSelected = 0;
    int NumberOfTimeRotated = 0;
    /// The key's matching id.
    int KeyID = 0;

    static void reflect(ComponentBuilder<InfoTouchDB>& b);
    void onStart() override;

    /// One selection: the tally += 1, and the recorder counts one selection of `KeyID`.
    void SendSelectedKey();
    /// One quarter turn: the tally += 1, and the recorder counts one rotation of `KeyID`.
    void SendRotatedKey();
};

} // namespace qv::telemetry
