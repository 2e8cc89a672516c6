// The multicast event and the seeded random source.

#include "platform/core/event.h"
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(Event, AddRaiseRemoveInOrder) {
    Event<int> e;
    std::vector<std::string> calls;
    e.raise(1); // no handlers: nothing happens
    EXPECT_FALSE(e.hasHandlers());
    EventToken a = e.add([&](int v) { calls.push_back("a" + std::to_string(v)); });
    EventToken b = e.add([&](int v) { calls.push_back("b" + std::to_string(v)); });
    EXPECT_NE(a, b);
    e.raise(2);
    // The second removal of a and the removal of a default token must both leave b in place, which
    // is why raise(3) adds exactly one entry, b3.
    e.remove(a);
    e.remove(a); // twice: nothing
    e.remove(EventToken{});
    e.raise(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b2", "b3"}));
    EXPECT_EQ(e.handlerCount(), 1u);
    e.clear();
    e.raise(4);
    // Still the three entries from before: raise(4) reached nobody after clear().
    EXPECT_EQ(calls.size(), 3u);

    Event<> bare;
    int n = 0;
    (void)bare.add([&] { ++n; });
    bare.raise();
    EXPECT_EQ(n, 1);
}

// Each case lets one handler change the event while raise(1) is walking its handlers, then raises
// 2 to show which handlers are left. A removal takes effect at once for handlers not yet reached,
// while an addition waits for the next raise.
TEST(Event, ChangesDuringARaiseAreSafe) {
    struct Case {
        const char* name;
        // Handlers 0..2 are added; handler `actor` runs `act` during the first raise.
        int actor;
        std::function<void(Event<int>&, std::vector<EventToken>&, std::vector<std::string>&)> act;
        std::vector<std::string> firstRaise;
        std::vector<std::string> secondRaise;
    };
    const Case cases[] = {
        {"a later handler removed is not called",
         0,
         [](Event<int>& e, std::vector<EventToken>& t, auto&) { e.remove(t[1]); },
         {"h0", "h2"},
         {"h0", "h2"}},
        {"an earlier handler removed",
         2,
         [](Event<int>& e, std::vector<EventToken>& t, auto&) { e.remove(t[0]); },
         {"h0", "h1", "h2"},
         {"h1", "h2"}},
        {"a handler removes itself",
         1,
         [](Event<int>& e, std::vector<EventToken>& t, auto&) { e.remove(t[1]); },
         {"h0", "h1", "h2"},
         {"h0", "h2"}},
        {"a handler added runs from the next raise",
         0,
         [](Event<int>& e, std::vector<EventToken>& t, std::vector<std::string>& calls) {
             t.push_back(e.add([&calls](int) { calls.push_back("new"); }));
         },
         {"h0", "h1", "h2"},
         {"h0", "h1", "h2", "new"}},
        {"clear during a raise", 0, [](Event<int>& e, auto&, auto&) { e.clear(); }, {"h0"}, {}},
        {"a nested raise",
         1,
         [](Event<int>& e, std::vector<EventToken>& t, auto&) {
             // Trace: the outer raise calls h0 and h1, h1 removes h2, and the nested raise calls
             // h0 and h1 again. Back in the outer raise h2 is already gone, which gives h0, h1,
             // h0, h1.
             e.remove(t[2]);
             e.raise(9);
         },
         {"h0", "h1", "h0", "h1"},
         {"h0", "h1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event<int> e;
        std::vector<EventToken> tokens;
        std::vector<std::string> calls;
        // Together with the v == 1 test this makes the action run once. Without them the nested
        // raise would enter h1 again and raise without end.
        bool acted = false;
        for (int i = 0; i < 3; ++i) {
            // The index is captured by value because the loop variable changes and ends before the
            // handlers run; the rest is captured by reference and outlives the raises.
            tokens.push_back(e.add([&, i](int v) {
                calls.push_back("h" + std::to_string(i));
                if (i == c.actor && !acted && v == 1) {
                    acted = true;
                    c.act(e, tokens, calls);
                }
            }));
        }
        e.raise(1);
        EXPECT_EQ(calls, c.firstRaise);
        calls.clear();
        e.raise(2);
        EXPECT_EQ(calls, c.secondRaise);
    }
}

TEST(Random, SameSeedSameSequence) {
    Random a(42);
    Random b(42);
    Random c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        // The draw is stored because it is compared with both b and c. Calling a.next() twice
        // would put a out of step with them.
        const uint64_t x = a.next();
        EXPECT_EQ(x, b.next());
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);
    a.setSeed(7);
    b.setSeed(7);
    EXPECT_EQ(a.seed(), 7u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
        EXPECT_EQ(a.range(-1.0f, 1.0f), b.range(-1.0f, 1.0f));
    }
    // Golden values (xoshiro256** seeded through splitmix64, computed independently): recorded
    // runs replay only while these hold, on every platform.
    Random golden(0x5eed5eedULL);
    EXPECT_EQ(golden.next(), 0x2f073b7bc4bbd7a6ULL);
    EXPECT_EQ(golden.next(), 0x3a8e2f5de99a0413ULL);
    EXPECT_EQ(golden.next(), 0xf01bc0089171b2d2ULL);
}

TEST(Random, IntegerRangeExcludesTheTop) {
    struct Case {
        int a;
        int b;
    };
    // {5, 6} has the single result 5, and the last pair spans almost the whole int range, so the
    // width of a range need not fit an int.
    const Case cases[] = {{0, 2}, {-3, 3}, {5, 6}, {0, 10}, {-2147483647 - 1, 2147483647}};
    Random r(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.a << ", " << c.b << ")");
        std::set<int> seen;
        for (int i = 0; i < 4000; ++i) {
            const int v = r.range(c.a, c.b);
            ASSERT_GE(v, c.a);
            ASSERT_LT(v, c.b);
            seen.insert(v);
        }
        // The width is taken in long long: for the last pair it is 4294967295, which overflows an
        // int. Only narrow ranges are checked for completeness, since 4000 draws cannot cover wide
        // ones.
        if (static_cast<long long>(c.b) - c.a <= 10) {
            EXPECT_EQ(static_cast<long long>(seen.size()), static_cast<long long>(c.b) - c.a)
                << "every value occurs";
        }
    }
}

TEST(Random, EmptyOrReversedRangesReturnTheLowEnd) {
    Random r(3);
    EXPECT_EQ(r.range(5, 5), 5);
    // A reversed range gives its first argument, 5, not the smaller number.
    EXPECT_EQ(r.range(5, 2), 5);
    EXPECT_EQ(r.range(2.5f, 2.5f), 2.5f);
}

TEST(Random, FloatRangeCoversBothEnds) {
    Random r(11);
    // Both start beyond the opposite end of the range, so the first draw replaces them.
    float lo = 10.0f;
    float hi = -10.0f;
    for (int i = 0; i < 200000; ++i) {
        const float v = r.range(-1.0f, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const float u = r.unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    // The lowest 0.001 of a range 2 wide is 1/2000 of it, so about 100 of the 200000 draws should
    // fall there, and as many near the top.
    EXPECT_NEAR(lo, -1.0f, 1e-3);
    EXPECT_NEAR(hi, 1.0f, 1e-3);
}

} // namespace
} // namespace qv
