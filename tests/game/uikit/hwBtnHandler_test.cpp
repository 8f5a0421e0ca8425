/*
 * Sends key events through an engine::Keys dispatcher to pin down which ones the handler consumes
 * and which callback runs. Dispatch returns true for a consumed event: a release of back is
 * consumed, a press of back is not, and presses of other keys follow the key function's answer.
 * The handler registers itself with Keys on construction and leaves on destruction, so each test
 * declares Keys first.
 */
#include "game/scripts/hwBtnHandler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::KeyEvent;
using game::HwBtnHandler;

namespace {

KeyEvent key(const char* name, KeyEvent::Phase phase) { return KeyEvent{name, phase}; }

}  // namespace

TEST(HwBtnHandler, PressAndReleaseOfBackCallsTheBackFunctionOnceOnRelease) {
    engine::Keys keys;
    HwBtnHandler handler(keys);
    int calls = 0;
    handler.setBackFunc([&] { ++calls; });
    EXPECT_FALSE(keys.dispatch(key("back", KeyEvent::Phase::down)));  // left to the platform
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(keys.dispatch(key("back", KeyEvent::Phase::up)));
    EXPECT_EQ(calls, 1);
}

TEST(HwBtnHandler, ReleaseWithoutABackFunctionIsConsumed) {
    engine::Keys keys;
    HwBtnHandler handler(keys);
    EXPECT_TRUE(keys.dispatch(key("back", KeyEvent::Phase::up)));
    int calls = 0;
    handler.setBackFunc([&] { ++calls; });
    // An empty function clears the one just set, so the release below is still consumed but calls
    // stays 0.
    handler.setBackFunc({});
    EXPECT_FALSE(handler.hasBackFunc());
    EXPECT_TRUE(keys.dispatch(key("back", KeyEvent::Phase::up)));
    EXPECT_EQ(calls, 0);
}

TEST(HwBtnHandler, OtherKeysAreLeftToThePlatform) {
    engine::Keys keys;
    HwBtnHandler handler(keys);
    int calls = 0;
    handler.setBackFunc([&] { ++calls; });
    // No key function is set here, so both phases come back unconsumed.
    for (const char* name : {"volumeUp", "volumeDown", "a", "return", "menu"}) {
        EXPECT_FALSE(keys.dispatch(key(name, KeyEvent::Phase::down))) << name;
        EXPECT_FALSE(keys.dispatch(key(name, KeyEvent::Phase::up))) << name;
    }
    EXPECT_EQ(calls, 0);
}

TEST(HwBtnHandler, TheLatestFunctionWinsAndMayHandTheKeyOn) {
    engine::Keys keys;
    HwBtnHandler handler(keys);
    std::vector<std::string> calls;
    auto sceneBack = [&] { calls.push_back("scene"); };
    handler.setBackFunc(sceneBack);
    // An overlay takes the key and, on closing, gives it back to the scene.
    handler.setBackFunc([&] {
        calls.push_back("overlay");
        // Replaces the back function from inside its own call, so dispatch has to cope with the
        // stored callable changing while it runs.
        handler.setBackFunc(sceneBack);
    });
    keys.dispatch(key("back", KeyEvent::Phase::up));
    keys.dispatch(key("back", KeyEvent::Phase::up));
    // One release runs one function: the swap made during the first takes effect only at the
    // second.
    EXPECT_EQ(calls, (std::vector<std::string>{"overlay", "scene"}));
}

TEST(HwBtnHandler, StopsHandlingWhenDestroyed) {
    engine::Keys keys;
    {
        HwBtnHandler handler(keys);
        EXPECT_EQ(keys.handlerCount(), 1u);
    }
    // A live handler consumes this release even without a back function, so false shows that it
    // has unregistered.
    EXPECT_FALSE(keys.dispatch(key("back", KeyEvent::Phase::up)));
}

TEST(HwBtnHandler, OtherKeysArePressesForTheKeyFunctionWhichSaysWhetherItUsedThem) {
    engine::Keys keys;
    HwBtnHandler handler(keys);
    std::vector<std::string> heard;
    int backs = 0;
    handler.setBackFunc([&] { ++backs; });
    handler.setKeyFunc([&](const std::string& name) {
        heard.push_back(name);
        return name == "return";
    });
    EXPECT_TRUE(keys.dispatch(key("return", KeyEvent::Phase::down)));
    EXPECT_FALSE(keys.dispatch(key("return", KeyEvent::Phase::up)));  // releases are not presses
    EXPECT_FALSE(keys.dispatch(key("a", KeyEvent::Phase::down)));
    // The back key stays the back function's alone.
    EXPECT_FALSE(keys.dispatch(key("back", KeyEvent::Phase::down)));
    EXPECT_TRUE(keys.dispatch(key("back", KeyEvent::Phase::up)));
    // The release of "return" and both phases of back never reach the key function.
    EXPECT_EQ(heard, (std::vector<std::string>{"return", "a"}));
    EXPECT_EQ(backs, 1);
}
