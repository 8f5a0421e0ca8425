#include "engine/core/events.hpp"

namespace engine {

Subscription Events::on(const std::string& name, Handler handler) {
    return lists_[name].add(std::move(handler));
}

void Events::dispatch(const Event& event) {
    auto it = lists_.find(event.name);
    if (it == lists_.end()) return;
    // Copy the event: a handler may change the sender's copy while others still read it.
    Event copy = event;
    it->second.visitUntil([&](const Handler& h) {
        h(copy);
        return false;
    });
}

size_t Events::listeners(const std::string& name) const {
    auto it = lists_.find(name);
    return it == lists_.end() ? 0 : it->second.size();
}

}  // namespace engine
