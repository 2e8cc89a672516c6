#include "telemetry/random_id.h"

#include "platform/prefs/prefs_service.h"
#include "platform/scene/engine.h"

namespace qv::telemetry {

QV_REGISTER_COMPONENT(RandomId);

namespace {

constexpr int kMin = 10000;
constexpr int kMax = 99999;

// The number chosen in this run; 0 until a RandomId has started.
int& chosenNumber() {
    static int number = 0;
    return number;
}

} // namespace

void RandomId::reflect(ComponentBuilder<RandomId>& b) { b.op("UpdateDatabase", &RandomId::UpdateDatabase); }

void RandomId::onStart() {
    min = kMin;
    max = kMax;
    RandomID = engine().random().range(min, max);
    UpdateDatabase();
}

void RandomId::UpdateDatabase() {
    const int stored = Prefs::getInt(kRandomIdKey);
    int number = stored;
    if (stored == 0) {
        number = RandomID;
        Prefs::setInt(kRandomIdKey, number);
    }
    chosenNumber() = number;
    OnPlayerNumberChosen().raise(number);
}

int RandomId::currentPlayerNumber() {
    // The store is the truth; the number kept here covers a run whose store could not be written.
    const int stored = Engine::hasCurrent() ? Prefs::getInt(kRandomIdKey) : 0;
    return stored != 0 ? stored : chosenNumber();
}

Event<int>& RandomId::OnPlayerNumberChosen() {
    static Event<int> event;
    return event;
}

} // namespace qv::telemetry
