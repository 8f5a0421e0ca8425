/*
 * Moves numeric properties of targets along easing curves on the frame clock. The manager's list_
 * owns a tween's state once adopted; until a target has a manager, its waiting_ list owns it,
 * while tweens_ and the handles hold weak pointers. tween::to picks between the two homes, and
 * startWaitingTweens moves states from the second to the first. update then steps them, and drops
 * those that completed or were cancelled.
 */
#include "engine/core/tween.hpp"

#include <algorithm>
#include <array>

namespace engine {

namespace detail {
struct TweenState {
    Tweenable* target = nullptr;  // cleared when the target goes
    TweenProps props;
    TweenOptions options;
    int64_t startAt = 0;
    bool started = false;
    bool finished = false;  // completed or cancelled
    std::array<double, 6> from{};
    std::array<double, 6> to{};
    std::array<bool, 6> has{};
    uint64_t seq = 0;
};
}  // namespace detail

namespace {
// Index i means the same property here, in member() and in a state's from, to and has arrays, so
// the orders must change together.
constexpr std::array<TweenProperty, 6> kProps = {TweenProperty::x,        TweenProperty::y,
                                                 TweenProperty::xScale,   TweenProperty::yScale,
                                                 TweenProperty::rotation, TweenProperty::alpha};

const std::optional<double>& member(const TweenProps& p, size_t i) {
    switch (i) {
        case 0: return p.x;
        case 1: return p.y;
        case 2: return p.xScale;
        case 3: return p.yScale;
        case 4: return p.rotation;
        default: return p.alpha;
    }
}

void finish(detail::TweenState& s) {
    s.finished = true;
    // A cancelled state may stay in list_ until the next update, so what its callbacks captured is
    // released here already.
    s.options.onComplete = nullptr;
    s.options.easing = nullptr;
}
}  // namespace

Tweenable::~Tweenable() { cancelTweens(); }

void Tweenable::cancelTweens() {
    for (auto& w : tweens_) {
        if (auto s = w.lock()) {
            // The state can outlive this target in the manager's list; the null target makes
            // update() pass over it.
            s->target = nullptr;
            finish(*s);
        }
    }
    tweens_.clear();
    for (auto& s : waiting_) {
        s->target = nullptr;
        finish(*s);
    }
    waiting_.clear();
}

size_t Tweenable::tweenCount() const {
    size_t n = 0;
    for (auto& w : tweens_) {
        auto s = w.lock();
        if (s && !s->finished) ++n;
    }
    return n;
}

void Tweenable::startWaitingTweens() {
    Tweens* host = tweenHost();
    if (!host || waiting_.empty()) return;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& s : waiting) {
        if (s->finished) continue;
        // The delay counts from joining the host, not from creation: with the host at 2000 and a
        // delay of 300 the tween starts at 2300.
        s->startAt = host->now() + static_cast<int64_t>(s->options.delay);
        host->adopt(s);
    }
}

void TweenHandle::cancel() {
    auto s = state_.lock();
    if (!s) return;
    if (s->target) {
        auto& w = s->target->waiting_;
        std::erase(w, s);
    }
    finish(*s);
}

bool TweenHandle::active() const {
    auto s = state_.lock();
    return s && !s->finished;
}

Tweens::~Tweens() { cancelAll(); }

TweenHandle Tweens::to(Tweenable& target, const TweenProps& props, TweenOptions options) {
    auto s = std::make_shared<detail::TweenState>();
    s->target = &target;
    s->props = props;
    s->options = std::move(options);
    s->startAt = now_ + static_cast<int64_t>(s->options.delay);
    std::erase_if(target.tweens_, [](const auto& w) { return w.expired(); });
    target.tweens_.push_back(s);
    adopt(s);
    return TweenHandle(s);
}

TweenHandle Tweens::waitIn(Tweenable& target, const TweenProps& props, TweenOptions options) {
    auto s = std::make_shared<detail::TweenState>();
    s->target = &target;
    s->props = props;
    s->options = std::move(options);
    std::erase_if(target.tweens_, [](const auto& w) { return w.expired(); });
    target.tweens_.push_back(s);
    target.waiting_.push_back(s);
    return TweenHandle(s);
}

void Tweens::adopt(std::shared_ptr<detail::TweenState> s) {
    s->seq = nextSeq_++;
    list_.push_back(std::move(s));
}

void Tweens::update(int64_t nowMs) {
    now_ = std::max(now_, nowMs);
    // Stepping calls easings and setters that may start or cancel tweens; the copy keeps the
    // iteration valid and the states alive, and leaves newcomers to the next update.
    auto snapshot = list_;
    std::vector<std::shared_ptr<detail::TweenState>> done;
    for (auto& s : snapshot) {
        if (s->finished || !s->target || now_ < s->startAt) continue;
        Tweenable& t = *s->target;
        if (!s->started) {
            s->started = true;
            for (size_t i = 0; i < kProps.size(); ++i) {
                const auto& v = member(s->props, i);
                s->has[i] = v.has_value();
                if (!v) continue;
                s->from[i] = t.tweenGet(kProps[i]);
                // With a start value of 100 and an asked 50, a delta tween ends at 150 and a plain
                // one at 50.
                s->to[i] = s->options.delta ? s->from[i] + *v : *v;
            }
        }
        double elapsed = static_cast<double>(now_ - s->startAt);
        double dur = s->options.time;
        // Time counts from startAt, not from the first step: with a start at 1000 and a time of
        // 500, a frame at 1250 is halfway and one at 1600 ends the tween. A time of 0 also ends
        // here, so no curve gets a zero duration.
        if (elapsed >= dur) {
            // End exactly on the asked values, whatever the curve's rounding.
            for (size_t i = 0; i < kProps.size(); ++i)
                if (s->has[i]) t.tweenSet(kProps[i], s->to[i]);
            done.push_back(s);
        } else {
            // The conditional makes a copy that lives through the loop, so an easing that cancels
            // its own tween does not destroy itself in mid-call.
            const Easing& e = s->options.easing ? s->options.easing : Easing(ease::linear);
            for (size_t i = 0; i < kProps.size(); ++i) {
                if (!s->has[i]) continue;
                t.tweenSet(kProps[i], e(elapsed, dur, s->from[i], s->to[i] - s->from[i]));
                if (!s->target) break;  // a caller's easing removed the target
            }
        }
    }
    // Completions run after every tween has moved, oldest first.
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
    std::vector<std::function<void()>> callbacks;
    for (auto& s : done) {
        if (s->finished) continue;
        auto cb = std::move(s->options.onComplete);
        finish(*s);
        if (cb) callbacks.push_back(std::move(cb));
    }
    // Finished states leave before the callbacks run, because a callback may start tweens and so
    // append to list_.
    std::erase_if(list_, [](const auto& s) { return s->finished || !s->target; });
    for (auto& cb : callbacks) cb();
}

size_t Tweens::active() const {
    return static_cast<size_t>(std::count_if(list_.begin(), list_.end(),
                                             [](const auto& s) { return !s->finished && s->target; }));
}

void Tweens::cancelAll() {
    for (auto& s : list_) finish(*s);
    list_.clear();
}

namespace tween {

TweenHandle to(Tweenable* target, const TweenProps& props, TweenOptions options) {
    if (!target) return {};
    if (Tweens* host = target->tweenHost()) return host->to(*target, props, std::move(options));
    // Not on a stage yet: the tween waits in its target and starts when it gets a host.
    return Tweens::waitIn(*target, props, std::move(options));
}

TweenHandle from(Tweenable* target, const TweenProps& props, TweenOptions options) {
    if (!target) return {};
    TweenProps back;
    auto take = [&](const std::optional<double>& v, TweenProperty p, std::optional<double>& out) {
        if (!v) return;
        // The present value becomes the destination before it is overwritten: x at 100 with 20
        // asked jumps to 20 now, even when a delay follows, and later runs back to 100.
        out = target->tweenGet(p);
        target->tweenSet(p, *v);
    };
    take(props.x, TweenProperty::x, back.x);
    take(props.y, TweenProperty::y, back.y);
    take(props.xScale, TweenProperty::xScale, back.xScale);
    take(props.yScale, TweenProperty::yScale, back.yScale);
    take(props.rotation, TweenProperty::rotation, back.rotation);
    take(props.alpha, TweenProperty::alpha, back.alpha);
    // back holds end values; taken as changes they would send x from 20 to 120.
    options.delta = false;
    return to(target, back, std::move(options));
}

void cancelAll(Tweenable* target) {
    if (target) target->cancelTweens();
}

}  // namespace tween
}  // namespace engine
