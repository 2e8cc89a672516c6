/*
 * Ties two components to the names that scene data uses for them. Each registered class supplies a
 * reflect function that fills a builder with pairs of string name and member pointer: TestSink
 * offers only operations that bindings can call, DataProbe only authored fields. DataProbe also
 * notes its creation and destruction in the Journal.
 */
#include "data_components.h"

#include "core_test_support.h"

namespace qv::test {

QV_REGISTER_COMPONENT(TestSink);
QV_REGISTER_COMPONENT(DataProbe);

void TestSink::reflect(ComponentBuilder<TestSink>& b) {
    b.op("Ping", &TestSink::Ping)
        .op("SetInt", &TestSink::SetInt)
        .op("SetFloat", &TestSink::SetFloat)
        .op("SetBool", &TestSink::SetBool)
        .op("SetText", &TestSink::SetText)
        .op("SetObject", &TestSink::SetObject)
        .op("SetSink", &TestSink::SetSink);
}

void DataProbe::reflect(ComponentBuilder<DataProbe>& b) {
    b.field("count", &DataProbe::count)
        .field("speed", &DataProbe::speed)
        .field("flag", &DataProbe::flag)
        .field("text", &DataProbe::text)
        .field("size", &DataProbe::size)
        .field("offset", &DataProbe::offset)
        .field("tint", &DataProbe::tint)
        .field("numbers", &DataProbe::numbers)
        .field("words", &DataProbe::words)
        .field("sound", &DataProbe::sound)
        .field("sounds", &DataProbe::sounds)
        .field("mood", &DataProbe::mood)
        .field("target", &DataProbe::target)
        .field("sink", &DataProbe::sink)
        .field("prefab", &DataProbe::prefab)
        .field("onPress", &DataProbe::onPress)
        .field("onValue", &DataProbe::onValue);
}

// The line carries the object's name, not one of the component's own, so two DataProbes on one
// object would write identical lines.
void DataProbe::onCreate() { Journal::add(gameObject().name() + ".DataProbe.onCreate"); }

void DataProbe::onDestroy() { Journal::add(gameObject().name() + ".DataProbe.onDestroy"); }

} // namespace qv::test
