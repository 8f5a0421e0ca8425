#include "engine/core/timers.hpp"

#include <algorithm>

namespace engine {

namespace detail {
struct TimerEntry {
    int64_t due = 0;
    int64_t interval = 0;
    int remaining = 0;  // repeats left; 0 with `repeating` means forever
    bool repeating = false;
    bool cancelled = false;
    uint64_t seq = 0;
    std::function<void()> fn;
};
}  // namespace detail

void TimerHandle::cancel() {
    if (auto e = entry_.lock()) {
        e->cancelled = true;
        // Drop the callback now so that what it captured is released with the timer.
        e->fn = nullptr;
    }
}

bool TimerHandle::active() const {
    auto e = entry_.lock();
    return e && !e->cancelled;
}

TimerHandle Timers::after(int64_t ms, std::function<void()> fn) {
    return add(ms, std::move(fn), 1, false);
}

TimerHandle Timers::every(int64_t ms, std::function<void()> fn, int iterations) {
    return add(ms, std::move(fn), std::max(iterations, 0), true);
}

TimerHandle Timers::add(int64_t ms, std::function<void()> fn, int iterations, bool repeating) {
    auto e = std::make_shared<detail::TimerEntry>();
    e->interval = std::max<int64_t>(ms, 0);
    e->due = now_ + e->interval;
    e->remaining = iterations;
    e->repeating = repeating;
    e->seq = nextSeq_++;
    e->fn = std::move(fn);
    entries_.push_back(e);
    return TimerHandle(e);
}

void Timers::update(int64_t nowMs) {
    now_ = std::max(now_, nowMs);
    // Collect what is due before calling anything: timers made by callbacks wait a frame.
    std::vector<std::shared_ptr<detail::TimerEntry>> due;
    for (auto& e : entries_) {
        if (!e->cancelled && e->due <= now_) due.push_back(e);
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->due != b->due ? a->due < b->due : a->seq < b->seq;
    });
    for (auto& e : due) {
        if (e->cancelled) continue;  // cancelled by an earlier callback of this frame
        bool last = !e->repeating || e->remaining == 1;
        if (e->repeating && e->remaining > 1) --e->remaining;
        if (!last) {
            // Keep the rhythm of the schedule, but drop ticks a slow frame has skipped, so
            // that a stalled timer does not fire on every following frame to catch up.
            e->due += std::max<int64_t>(e->interval, 1);
            if (e->due <= now_) e->due = now_ + std::max<int64_t>(e->interval, 1);
        }
        // Keep the callback alive while it runs even if it cancels its own timer.
        auto fn = e->fn;
        if (last) {
            e->cancelled = true;
            e->fn = nullptr;
        }
        if (fn) fn();
    }
    std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
}

void Timers::cancelAll() {
    for (auto& e : entries_) {
        e->cancelled = true;
        e->fn = nullptr;
    }
    entries_.clear();
}

size_t Timers::pending() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled; }));
}

}  // namespace engine
