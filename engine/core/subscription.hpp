#pragma once
// Handler lists whose dispatch stays correct while a handler adds or removes handlers, and the
// RAII token that keeps a handler subscribed. The token may outlive the list it points into.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

/// Keeps one handler subscribed while it lives; destroying or reset()ting it unsubscribes.
/// Move-only. A default-constructed subscription holds nothing.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<bool> alive) : alive_(std::move(alive)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            alive_ = std::move(other.alive_);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    /// Unsubscribes now; the handler is not called again, even later in a dispatch under way.
    void reset() {
        if (auto a = alive_.lock()) *a = false;
        alive_.reset();
    }
    /// True while the handler is still subscribed.
    bool active() const {
        auto a = alive_.lock();
        return a && *a;
    }

private:
    std::weak_ptr<bool> alive_;
};

/// An ordered list of handlers of type F (a std::function). Dispatch walks a snapshot: a
/// handler added during a dispatch is first called by the next one; a handler removed during
/// a dispatch is not called again.
template <class F>
class HandlerList {
public:
    /// Adds a handler at the end; it stays while the returned subscription lives.
    [[nodiscard]] Subscription add(F fn) {
        auto e = std::make_shared<Entry>();
        e->fn = std::move(fn);
        e->alive = std::make_shared<bool>(true);
        entries_.push_back(e);
        return Subscription(e->alive);
    }

    /// Calls `visit(handler)` for each live handler in order of subscription until `visit`
    /// answers true; answers whether one did. `visit` gets the handler as const F&.
    template <class Visit>
    bool visitUntil(Visit&& visit) {
        prune();
        auto snapshot = entries_;
        for (auto& e : snapshot) {
            if (!*e->alive) continue;
            if (visit(e->fn)) return true;
        }
        return false;
    }

    /// Calls every live handler, newest first, until one answers true.
    template <class Visit>
    bool visitNewestFirstUntil(Visit&& visit) {
        prune();
        auto snapshot = entries_;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            if (!*(*it)->alive) continue;
            if (visit((*it)->fn)) return true;
        }
        return false;
    }

    /// Number of live handlers.
    size_t size() const {
        size_t n = 0;
        for (auto& e : entries_) n += *e->alive ? 1 : 0;
        return n;
    }
    bool empty() const { return size() == 0; }
    /// Unsubscribes every handler.
    void clear() {
        for (auto& e : entries_) *e->alive = false;
        entries_.clear();
    }

private:
    struct Entry {
        F fn;
        std::shared_ptr<bool> alive;
    };
    void prune() {
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !*e->alive; });
    }
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace engine
