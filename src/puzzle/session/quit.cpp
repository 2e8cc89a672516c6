/*
 * Passes a button press on to the engine as a request to quit.
 */
#include "puzzle/session/quit.h"

#include "platform/scene/engine.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Quit);

void Quit::reflect(ComponentBuilder<Quit>& b) { b.op("DoExitGame", &Quit::DoExitGame); }

void Quit::DoExitGame() { engine().quit(); }

} // namespace qv::puzzle
