#pragma once
// The like rewards' check: when the player accepts a request to like one of the social
// network pages, the page is opened in the system browser and the game listens for its own
// return to the foreground. On the first return it stops listening and asks the social
// network whether the player now likes the page (the page fan check, with the player's
// long-lived token); a like is rewarded once. A page that was not liked, or a check that
// cannot reach the network, gives nothing and says nothing.
//
// The check outlives the screen that started it: it belongs to the game and completes
// whatever screen is showing by then.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/subscription.hpp"

namespace engine {
class Events;
class PlatformActions;
}  // namespace engine

namespace game {

class LikeCheck {
public:
    /// Asks the social network whether the token's user likes `pageId`; `done(liked)` once,
    /// later.
    using FanCheck = std::function<void(const std::string& pageId, const std::string& token,
                                        std::function<void(bool liked)> done)>;

    struct Services {
        engine::Events& events;
        engine::PlatformActions& actions;
        /// The address of a page on the mobile social site.
        std::function<std::string(const std::string& pageId)> pageUrl;
        FanCheck checkPageFan;
        /// The player's long-lived token at the time of the check (absent when not connected).
        std::function<std::optional<std::string>()> token;
    };

    /// The references in `services` must outlive this object.
    explicit LikeCheck(Services services);
    /// Stops listening; a check in flight completes without reward.
    ~LikeCheck();
    LikeCheck(const LikeCheck&) = delete;
    LikeCheck& operator=(const LikeCheck&) = delete;

    /// Starts listening for the next return to the foreground, then opens `pageId` in the
    /// system browser. `reward` runs (once) when the check after the return finds the like.
    void start(const std::string& pageId, std::function<void()> reward);

    /// True while a page waits for the return to the foreground.
    bool listening() const { return !waiting_.empty(); }
    /// Fan checks still unanswered.
    int checksInFlight() const { return checksInFlight_; }

private:
    struct Page {
        std::string pageId;
        std::function<void()> reward;
    };
    void onReturn();
    void check(Page page);

    Services services_;
    std::vector<Page> waiting_;
    engine::Subscription returnListener_;
    engine::Subscription pageReturnListener_;  // the desktop's return: the focus back after the page
    int checksInFlight_ = 0;
    // Lets a late answer find out that this object has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
