// The round record on the wire: number texts, the exact form of a known record, and agreement with
// the collector's checks. Also the player's anonymous number.

#include "round_form.h"
#include "telemetry_test_support.h"

#include "platform/core/log.h"
#include "platform/net/http_client.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "telemetry/dataquarvel.h"
#include "telemetry/random_id.h"
#include "telemetry/round_record_schema.h"
#include "telemetry/wire_number.h"

#include <climits>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>

namespace qv::telemetry {
namespace {

TEST(WireNumbers, IntegersArePlainDecimals) {
    // INT_MIN is here because it has no positive counterpart in int: a formatter that negated
    // first and then wrote the digits would overflow on it.
    const std::pair<int, const char*> cases[] = {{0, "0"},
                                                 {7, "7"},
                                                 {-12, "-12"},
                                                 {99998, "99998"},
                                                 {INT_MAX, "2147483647"},
                                                 {INT_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatWireInt(value), text) << value;
    }
}

TEST(WireNumbers, FloatsUseTheShortGeneralFormWithAPoint) {
    // Each row pins one rule of the format. Seven significant digits are kept, so 12345678 becomes
    // 1.234568E+07 while 1234567 still fits as it is. Negative zero loses its sign, and values
    // that are not finite are sent as words.
    const std::pair<float, const char*> cases[] = {
        {10.0f / 3.0f, "3.333333"}, // 7 significant digits
        {0.1f, "0.1"},              // the float's exact value is 0.100000001...: rounded, zeros dropped
        {100.0f, "100"},
        {-2.5f, "-2.5"},
        {1234567.0f, "1234567"},
        {1234568.5f, "1234569"},       // an exact tie at the eighth digit: away from zero, as on screen
        {12345678.0f, "1.234568E+07"}, // from 10^7 on: exponent form
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"}, // below 10^-4: exponent form
        {123.456f, "123.456"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const auto& [value, text] : cases) {
        // The texts are compared, not the numbers, so the NaN row works too although NaN never
        // equals itself.
        EXPECT_EQ(formatWireFloat(value), text) << value;
    }
}

// A device set to a language that writes 3,5 must still send 3.5.
TEST(WireNumbers, ALocaleWithADecimalCommaChangesNothing) {
    // Overrides only the decimal point; the rest of the facet behaves as in the classic locale.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale takes ownership of the facet and frees it with the last locale that uses it,
    // so there is no delete here. Setting the global locale returns the one it replaced, which is
    // kept for the way back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string text = formatWireFloat(10.0f / 3.0f);
    // The global locale belongs to the whole process, so it is put back before the check;
    // otherwise the failure message and later tests would run with the comma.
    std::locale::global(previous);
    EXPECT_EQ(text, "3.333333");
}

// Every field holds a value of its own, so a field sent in another's place shows.
Dataquarvel knownRecord() {
    Dataquarvel r;
    r.random_id = 48213;
    r.key_id_1 = 11;
    r.key_id_2 = 12;
    r.key_id_3 = 13;
    r.key_id_4 = 14;
    // Equal to key_id_2, so the record describes a round in which the second key is the one that
    // fits.
    r.dock_id = 12;
    r.key_id_1_rot_z = 0.0f;
    r.key_id_2_rot_z = 90.0f;
    r.key_id_3_rot_z = 180.0f;
    r.key_id_4_rot_z = 270.0f;
    r.key_id_1_pos_x = -1.5f;
    r.key_id_2_pos_x = -0.5f;
    r.key_id_3_pos_x = 0.5f;
    r.key_id_4_pos_x = 1.25f;
    r.current_round = 7;
    r.docked = 1;
    r.time_completed_round = 12.34f;
    r.current_score = 15;
    r.questions_on = 1;
    r.question_type = 1;
    r.questions_correct = 4;
    r.attempts_dock = 2;
    r.initial_touch_pos_x = 0.5f;
    r.initial_touch_pos_y = 0.25f;
    r.key_id_1_times_selected = 3;
    r.key_id_2_times_selected = 0;
    r.key_id_3_times_selected = 1;
    r.key_id_4_times_selected = 2;
    r.key_id_1_times_rotate = 5;
    r.key_id_2_times_rotate = 6;
    r.key_id_3_times_rotate = 0;
    r.key_id_4_times_rotate = 1;
    r.high_score = 40;
    // Has no exact decimal form. It goes out as 3.333333, which is why reading it back needs a
    // tolerance.
    r.drag_average = 10.0f / 3.0f;
    r.drag_std = 7.071068f;
    r.drag_min = 2.0f;
    r.drag_max = 20.0f;
    r.hint_pressed = 1;
    r.first_touch_time = 0.75f;
    r.isMover = 1;
    r.how_many_drags = 3;
    r.timer_of_level = 60.0f;
    r.gravity = 0;
    return r;
}

TEST(RoundForm, AKnownRecordGivesExactlyThisBody) {
    // toForm turns the record into name and value pairs in table order, and encodeForm joins them
    // into the body or reports an error.
    auto body = encodeForm(toForm(knownRecord()));
    ASSERT_TRUE(body.ok()) << body.error();
    // The order of the fields is pinned along with their texts. Whole floats carry no fraction:
    // 90.0f is sent as 90 and drag_min 2.0f as 2.
    EXPECT_EQ(body.value(), "random_id=48213&key_id_1=11&key_id_2=12&key_id_3=13&key_id_4=14&dock_id=12"
                            "&key_id_1_rot_z=0&key_id_2_rot_z=90&key_id_3_rot_z=180&key_id_4_rot_z=270"
                            "&key_id_1_pos_x=-1.5&key_id_2_pos_x=-0.5&key_id_3_pos_x=0.5&key_id_4_pos_x=1.25"
                            "&current_round=7&docked=1&time_completed_round=12.34&current_score=15"
                            "&question_on=1&question_type=1&questions_correct=4&attempts_dock=2"
                            "&initial_touch_pos_x=0.5&initial_touch_pos_y=0.25"
                            "&key_id_1_times_selected=3&key_id_2_times_selected=0&key_id_3_times_selected=1"
                            "&key_id_4_times_selected=2&key_id_1_times_rotate=5&key_id_2_times_rotate=6"
                            "&key_id_3_times_rotate=0&key_id_4_times_rotate=1&high_score=40"
                            "&drag_average=3.333333&drag_std=7.071068&drag_min=2&drag_max=20&hint_pressed=1"
                            "&first_touch_time=0.75&isMover=1&how_many_drags=3&timer_of_level=60&gravity=0");
}

TEST(RoundForm, FieldNineteenIsNamedQuestionOnAndCarriesQuestionsOn) {
    Dataquarvel r;
    r.questions_on = 1;
    const FormFields form = toForm(r);
    // Fatal on purpose, because form[18] is read below and must exist.
    ASSERT_EQ(form.size(), kRoundFieldCount);
    // Positions count from zero, so index 18 is the nineteenth field.
    EXPECT_EQ(form[18].first, "question_on");
    EXPECT_EQ(form[18].second, "1");
    // The member's own spelling must not appear under any other position either.
    for (const auto& [name, value] : form) {
        EXPECT_NE(name, "questions_on");
    }
}

// The collector checks against the same table the game sends from; this pins the two together and
// shows that every value the game writes reads back as the same number.
TEST(RoundForm, TheCollectorAcceptsWhatTheGameSendsValueForValue) {
    const Dataquarvel record = knownRecord();
    auto body = encodeForm(toForm(record));
    ASSERT_TRUE(body.ok());
    // Takes the encoded body, not the pairs, so the escaping and splitting of the form are covered
    // as well.
    auto checked = collector::checkRoundForm(body.value());
    ASSERT_TRUE(checked.ok()) << checked.error();
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        // Compares the text the collector kept with the text the record writes, field by field;
        // the wire name in the message tells which one differs.
        EXPECT_EQ(checked->texts[i], record.wireValue(i)) << kRoundFields[i].wireName;
    }
    // std::get throws if the variant holds another type, so these two lines also pin that integers
    // are read as int64_t and decimals as double.
    EXPECT_EQ(std::get<int64_t>(checked->values[0]), 48213);
    // Index 33 is drag_average. The six decimals sent differ from 10/3 by about 0.00000033, which
    // is within the tolerance.
    EXPECT_NEAR(std::get<double>(checked->values[33]), 10.0 / 3.0, 1e-6);
}

// Builds a fresh engine with empty in-memory preferences for each test, so no stored player number
// is carried over from another test or from the machine.
class RandomIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineConfig config;
        // A fixed seed makes the first draw the same on each run.
        config.seed = 99;
        engine = std::make_unique<Engine>(config);
        auto store = PrefsStore::openInMemory();
        // A fatal failure in SetUp makes gtest skip the test body, so the body does not run
        // without the preferences service.
        ASSERT_TRUE(store.ok());
        engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
        engine->createEmptyScene("Boot", 0);
    }
    RandomId& startOne() {
        RandomId* id = engine->createObject("RandomId")->addComponent<RandomId>();
        // One frame lets the new component start, which is when it draws and stores its number.
        // The returned reference points at a component the engine holds, so it must not outlive
        // the engine.
        engine->frame(1.0f / 60.0f);
        return *id;
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(RandomIdTest, DrawsOnceInRangeAndReusesTheStoredNumber) {
    RandomId& first = startOne();
    EXPECT_EQ(first.min, 10000);
    EXPECT_EQ(first.max, 99999);
    EXPECT_GE(first.RandomID, 10000);
    // The upper bound is exclusive: 99999 itself is not an accepted draw.
    EXPECT_LT(first.RandomID, 99999);
    const int number = Prefs::getInt(kRandomIdKey);
    EXPECT_EQ(number, first.RandomID);
    EXPECT_EQ(RandomId::currentPlayerNumber(), number);

    // A later start (the boot scene again, a new run) draws anew but keeps the stored number.
    int announced = 0;
    // The handler writes to a local variable through a reference, so it has to be removed before
    // this test returns.
    const EventToken token = RandomId::OnPlayerNumberChosen().add([&](int n) { announced = n; });
    // Reseeding makes the second draw repeatable too, so the check that it differs from the stored
    // number cannot fail by chance on some runs.
    engine->random().setSeed(12345);
    RandomId& second = startOne();
    RandomId::OnPlayerNumberChosen().remove(token);
    EXPECT_NE(second.RandomID, number);
    EXPECT_EQ(Prefs::getInt(kRandomIdKey), number);
    // Listeners hear the stored number, not the one the second component has just drawn.
    EXPECT_EQ(announced, number);
}

} // namespace
} // namespace qv::telemetry
