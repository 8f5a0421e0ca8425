#pragma once
// One-shot and repeating timers on the frame clock. Timers fire from update(), which the frame
// loop calls once a frame with the frame's timestamp, so a run on a virtual clock repeats.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

namespace detail {
struct TimerEntry;
}

/// Refers to one timer. Copyable; it does not own the timer (a timer runs whether or not a
/// handle is kept), and it stays safe to use after the timer ended or the Timers are gone.
class TimerHandle {
public:
    TimerHandle() = default;
    /// Stops the timer: its callback is not called again, even later in the same frame.
    void cancel();
    /// True while the timer is still due to fire.
    bool active() const;

private:
    friend class Timers;
    explicit TimerHandle(std::weak_ptr<detail::TimerEntry> e) : entry_(std::move(e)) {}
    std::weak_ptr<detail::TimerEntry> entry_;
};

class Timers {
public:
    /// Starts at frame time `nowMs`.
    explicit Timers(int64_t nowMs = 0) : now_(nowMs) {}

    /// Calls `fn` once, from the first update() at least `ms` milliseconds after the current
    /// frame time (a timer made with 0 fires on the next update, never during the call).
    TimerHandle after(int64_t ms, std::function<void()> fn);
    /// Calls `fn` every `ms` milliseconds, `iterations` times (0 = until cancelled). It fires
    /// at most once per update(): ticks that fall in one frame are not made up later.
    TimerHandle every(int64_t ms, std::function<void()> fn, int iterations = 0);

    /// Fires every timer due at `nowMs`, in order of due time (ties in order of creation).
    /// Callbacks may start and cancel timers; new ones are first considered by the next update.
    void update(int64_t nowMs);
    /// The frame time of the last update (or of construction).
    int64_t now() const { return now_; }
    /// Cancels every timer.
    void cancelAll();
    /// Number of timers still due to fire.
    size_t pending() const;

private:
    TimerHandle add(int64_t ms, std::function<void()> fn, int iterations, bool repeating);
    std::vector<std::shared_ptr<detail::TimerEntry>> entries_;
    int64_t now_;
    uint64_t nextSeq_ = 0;
};

}  // namespace engine
