#pragma once
// Application-wide named events: a broadcast by name that any module can listen to, such as
// the lifecycle event "system" or a game's own "lostNetwork".

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/subscription.hpp"

namespace engine {

/// One broadcast: its name, an optional type (the lifecycle events carry "applicationStart",
/// "applicationSuspend", ...), and any data the sender adds.
struct Event {
    std::string name;
    std::string type;
    nlohmann::json data;
};

/// The lifecycle event's name and types.
namespace lifecycle {
inline constexpr std::string_view eventName = "system";
inline constexpr std::string_view start = "applicationStart";
inline constexpr std::string_view suspend = "applicationSuspend";
inline constexpr std::string_view resume = "applicationResume";
inline constexpr std::string_view exit = "applicationExit";
/// Not a lifecycle step but its desktop cousin, an event of its own name: the player came
/// back to the app from a page (or composer) it opened while it stayed in the foreground. On
/// a phone the page takes the app to the background and the return is a resume; on the
/// desktop the browser opens beside the window, and the return is the window's focus coming
/// back after a page was opened.
inline constexpr std::string_view returnedFromPage = "returnedFromPage";
}  // namespace lifecycle

/// Named broadcasts. Handlers run on the one thread, at once, in order of subscription.
class Events {
public:
    using Handler = std::function<void(const Event&)>;

    /// Calls `handler` for every event named `name` while the subscription lives.
    [[nodiscard]] Subscription on(const std::string& name, Handler handler);
    /// Delivers `event` to every handler of its name now. Handlers may subscribe and
    /// unsubscribe while it runs (see HandlerList).
    void dispatch(const Event& event);
    /// Delivers an event that carries only its name.
    void dispatch(std::string_view name) { dispatch(Event{std::string(name), {}, {}}); }
    /// Number of live handlers of `name`.
    size_t listeners(const std::string& name) const;

private:
    std::map<std::string, HandlerList<Handler>, std::less<>> lists_;
};

}  // namespace engine
