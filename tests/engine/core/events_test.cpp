/*
 * Checks how named events reach their handlers and how a subscription's lifetime governs that. A
 * handler stays registered as long as the object returned by on() lives and has not been reset, so
 * the tests keep that object in a variable even where they never read it.
 */
#include "engine/core/events.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace engine;

TEST(Events, NamedBroadcastReachesOnlyItsListenersWhileSubscribed) {
    Events ev;
    std::string got;
    auto a = ev.on("lostNetwork", [&](const Event& e) { got += "a:" + e.name + ";"; });
    auto b = ev.on("other", [&](const Event&) { got += "b;"; });
    ev.dispatch("lostNetwork");
    EXPECT_EQ(got, "a:lostNetwork;");
    a.reset();
    ev.dispatch("lostNetwork");
    EXPECT_EQ(got, "a:lostNetwork;");
    {
        auto c = ev.on("lostNetwork", [&](const Event&) { got += "c;"; });
        ev.dispatch(Event{"lostNetwork", "", {}});
    }
    ev.dispatch("lostNetwork");  // c went out of scope
    EXPECT_EQ(got, "a:lostNetwork;c;");
    EXPECT_EQ(ev.listeners("lostNetwork"), 0u);
}

TEST(Events, HandlersMayChangeTheListWhileItRuns) {
    Events ev;
    std::string got;
    std::optional<Subscription> second, added;
    auto first = ev.on("x", [&](const Event&) {
        got += "1";
        second.reset();  // removed before its turn in this dispatch
        if (!added) added = ev.on("x", [&](const Event&) { got += "n"; });
    });
    // The first handler resets this before its turn, so no "2" ever appears. The handler it adds
    // waits for the next dispatch, which gives "1" and then "1n".
    second = ev.on("x", [&](const Event&) { got += "2"; });
    ev.dispatch("x");
    EXPECT_EQ(got, "1");
    ev.dispatch("x");
    EXPECT_EQ(got, "11n");
}

TEST(Events, SubscriptionOutlivesEvents) {
    Subscription s;
    {
        Events ev;
        s = ev.on("x", [](const Event&) {});
        EXPECT_TRUE(s.active());
    }
    s.reset();
}
