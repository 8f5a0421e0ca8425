#include "game/scripts/likeCheck.hpp"

#include <utility>

#include "engine/core/events.hpp"
#include "engine/core/log.hpp"
#include "engine/system/platform_actions.hpp"

namespace game {

LikeCheck::LikeCheck(Services services) : services_(std::move(services)) {}

LikeCheck::~LikeCheck() { *alive_ = false; }

void LikeCheck::start(const std::string& pageId, std::function<void()> reward) {
    waiting_.push_back({pageId, std::move(reward)});
    // Listen first: the browser may take the game to the background at once. On the desktop
    // the game stays in the foreground and the return is its window's focus coming back.
    if (!returnListener_.active()) {
        returnListener_ = services_.events.on(std::string(engine::lifecycle::eventName), [this](const engine::Event& e) {
            if (e.type == engine::lifecycle::resume) onReturn();
        });
        pageReturnListener_ = services_.events.on(std::string(engine::lifecycle::returnedFromPage),
                                                  [this](const engine::Event&) { onReturn(); });
    }
    const std::string url = services_.pageUrl ? services_.pageUrl(pageId) : std::string();
    if (url.empty() || !services_.actions.openUrl(url)) {
        engine::log("LikeCheck: could not open the page " + pageId);
    }
}

void LikeCheck::onReturn() {
    returnListener_.reset();
    pageReturnListener_.reset();
    std::vector<Page> pages = std::move(waiting_);
    waiting_.clear();
    for (Page& page : pages) check(std::move(page));
}

void LikeCheck::check(Page page) {
    const std::optional<std::string> token = services_.token ? services_.token() : std::nullopt;
    if (!token || token->empty() || !services_.checkPageFan) {
        // Without the player's token the check cannot find a like: no reward, no message.
        engine::log("LikeCheck: no social network session to check the page " + page.pageId);
        return;
    }
    ++checksInFlight_;
    std::weak_ptr<bool> alive = alive_;
    services_.checkPageFan(page.pageId, *token, [this, alive, reward = std::move(page.reward)](bool liked) {
        if (auto a = alive.lock(); !a || !*a) return;
        --checksInFlight_;
        if (liked && reward) reward();
    });
}

}  // namespace game
