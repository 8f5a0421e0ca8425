// The desktop window's events as the app's lifecycle: minimise/hide and restore/show are the
// background and the return; focus changes are neither.
#include "engine/app/window_lifecycle.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/headless.hpp"
#include "engine/display/rect.hpp"

using namespace engine;

namespace {

struct Watched {
    Headless h;
    std::vector<std::string> events;
    Subscription sub = h.platform().events().on("system", [this](const Event& e) { events.push_back(e.type); });
    Watched() { h.start(nullptr); }
    void apply(std::initializer_list<uint8_t> sdlEvents) {
        for (uint8_t e : sdlEvents) applyWindowEvent(h.platform(), e);
    }
};

}  // namespace

TEST(WindowLifecycle, EachEventHasItsStep) {
    const struct {
        uint8_t event;
        WindowLifecycle step;
    } cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, WindowLifecycle::toBackground},
        {SDL_WINDOWEVENT_HIDDEN, WindowLifecycle::toBackground},
        {SDL_WINDOWEVENT_RESTORED, WindowLifecycle::toForeground},
        {SDL_WINDOWEVENT_SHOWN, WindowLifecycle::toForeground},
        {SDL_WINDOWEVENT_FOCUS_LOST, WindowLifecycle::none},
        {SDL_WINDOWEVENT_FOCUS_GAINED, WindowLifecycle::none},
        {SDL_WINDOWEVENT_ENTER, WindowLifecycle::none},
        {SDL_WINDOWEVENT_LEAVE, WindowLifecycle::none},
        {SDL_WINDOWEVENT_EXPOSED, WindowLifecycle::none},
        {SDL_WINDOWEVENT_MAXIMIZED, WindowLifecycle::none},
        {SDL_WINDOWEVENT_SIZE_CHANGED, WindowLifecycle::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        EXPECT_EQ(windowLifecycleOf(c.event), c.step);
    }
}

TEST(WindowLifecycle, FocusLossAndRegainChangeNothing) {
    Watched w;
    int fired = 0;
    w.h.platform().timers().after(500, [&] { ++fired; });
    const int64_t before = w.h.now();
    w.apply({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_LEAVE});
    EXPECT_FALSE(w.h.platform().suspended());
    w.h.advance(600);  // another window has the focus: the game goes on
    EXPECT_EQ(fired, 1);
    EXPECT_GE(w.h.now() - before, 600);
    w.apply({SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_EQ(w.events, std::vector<std::string>{"applicationStart"});
}

TEST(WindowLifecycle, ARestoreResumesOnceHoweverManyEventsItComesWith) {
    Watched w;
    // A window manager may report a minimise as minimised and hidden, and the return as
    // shown, restored and focused, in either order.
    w.apply({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN});
    EXPECT_TRUE(w.h.platform().suspended());
    w.apply({SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_EXPOSED});
    EXPECT_FALSE(w.h.platform().suspended());
    w.apply({SDL_WINDOWEVENT_HIDDEN});
    w.apply({SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN});
    EXPECT_EQ(w.events, (std::vector<std::string>{"applicationStart", "applicationSuspend", "applicationResume",
                                                  "applicationSuspend", "applicationResume"}));
    // Restored from maximised, a window that never left does not come back again.
    w.apply({SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED});
    EXPECT_EQ(w.events.size(), 5u);
}

TEST(WindowLifecycle, LosingTheFocusEndsATouchInProgress) {
    Watched w;
    std::vector<std::string> phases;
    auto* r = w.h.platform().stage().root().add<Rect>(100, 100);
    r->x = r->y = 100;
    r->onTouch([&](const TouchEvent& e) {
        phases.push_back(std::string(touchPhaseName(e.phase)));
        return true;
    });
    w.h.down(100, 100);
    w.apply({SDL_WINDOWEVENT_FOCUS_LOST});
    w.h.up(100, 100);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "cancelled"}));
    EXPECT_FALSE(w.h.platform().suspended());
}

TEST(WindowLifecycle, TheFocusBackAfterAPageWasOpenedIsTheReturnFromIt) {
    Watched w;
    int returns = 0;
    auto sub = w.h.platform().events().on(std::string(lifecycle::returnedFromPage), [&](const Event&) { ++returns; });
    w.apply({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_EQ(returns, 0);  // no page was opened
    ASSERT_TRUE(w.h.platform().actions().openUrl("https://example.org/page"));
    w.apply({SDL_WINDOWEVENT_FOCUS_LOST});
    EXPECT_EQ(returns, 0);  // leaving for the browser is not a return
    w.apply({SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_EQ(returns, 1);
    w.apply({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_EQ(returns, 1);  // once for that page
    // Minimised after opening a page, the way back is the resume, and the focus that comes
    // with it is no second return.
    ASSERT_TRUE(w.h.platform().actions().openUrl("https://example.org/other"));
    w.apply({SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(w.events.back(), "applicationResume");
    // None of it is a lifecycle step of its own.
    EXPECT_EQ(w.events, (std::vector<std::string>{"applicationStart", "applicationSuspend", "applicationResume"}));
}
