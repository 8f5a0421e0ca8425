/*
 * Shows modal alerts one at a time from a queue whose front entry is the one on screen. A new
 * alert is queued and drawn at once if no panel is up. Taps, the back key and cancelling the shown
 * alert all end in the same routine, which removes the panel, draws the next alert and then
 * reports the result. Results are 1-based button numbers, with 0 for an alert dismissed without a
 * button.
 */
#include "engine/system/alerts.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"

namespace engine {

namespace {
constexpr double kPanelWidth = 270;
constexpr double kPad = 16;
constexpr double kButtonHeight = 44;
}  // namespace

Alerts::Alerts(Stage& stage, Resources& res, Bounds visible) : stage_(stage), res_(res), visible_(visible) {}

// Alerts still queued are dropped here without their onComplete being run.
Alerts::~Alerts() {
    // The stage may already be gone when the platform shuts down; the group goes with it.
}

int Alerts::show(AlertOptions options) {
    int id = nextId_++;
    log("Alert: " + options.title + " | " + options.message);
    // The copy for the history has to come first, because the next line moves the options away.
    history_.push_back(options);
    queue_.push_back(Pending{id, std::move(options)});
    if (!group_) build();
    return id;
}

void Alerts::cancel(int id) {
    if (queue_.empty()) return;
    if (queue_.front().id == id && group_) {
        finish(0);
        return;
    }
    // An alert still waiting has no panel, so it is erased and answered with 0 while the one on
    // screen stays. An unknown or already finished id does nothing.
    auto it = std::find_if(queue_.begin(), queue_.end(), [id](const Pending& p) { return p.id == id; });
    if (it == queue_.end()) return;
    auto done = std::move(it->options.onComplete);
    queue_.erase(it);
    if (done) done(0);
}

void Alerts::press(int index) {
    if (!group_ || queue_.empty()) return;
    if (index < 1 || index > static_cast<int>(queue_.front().options.buttons.size())) return;
    finish(index);
}

bool Alerts::back() {
    if (!group_) return false;
    finish(0);
    return true;
}

// Needs a non-empty queue, which the callers check directly or through group_. The callback is
// moved out before its entry is erased, and runs last, when queue and panel are consistent again,
// so it may call show() itself; such an alert waits behind any that were already queued.
void Alerts::finish(int index) {
    auto done = std::move(queue_.front().options.onComplete);
    queue_.erase(queue_.begin());
    if (group_) {
        group_->removeSelf();
        group_ = nullptr;
    }
    if (!queue_.empty()) build();
    if (done) done(index);
}

void Alerts::build() {
    // This refers into queue_, so the queue must not change while the panel is being built.
    const AlertOptions& o = queue_.front().options;
    group_ = stage_.system().add<Group>();
    group_->name = "alert";
    group_->blocksTouches = true;

    addCover(*group_, visible_, {0, 0, 0, 110});

    auto titleOwned = std::make_unique<Text>(res_, TextOptions{.text = o.title,
                                                               .font = "system",
                                                               .fontSize = 17,
                                                               .width = kPanelWidth - 2 * kPad,
                                                               .align = TextAlign::center,
                                                               .color = {20, 20, 20, 255}});
    // The title is measured before the panel exists, as the panel's height depends on it. This
    // pointer stays usable after ownership moves to the group.
    Text* title = titleOwned.get();
    auto message = std::make_unique<Text>(res_, TextOptions{.text = o.message,
                                                            .font = "system",
                                                            .fontSize = 13,
                                                            .width = kPanelWidth - 2 * kPad,
                                                            .align = TextAlign::center,
                                                            .color = {40, 40, 40, 255}});
    // Without buttons, one row's height is still reserved. Up to two buttons share a row; more are
    // stacked.
    size_t n = std::max<size_t>(o.buttons.size(), 1);
    bool row = n <= 2;
    double buttonsHeight = row ? kButtonHeight : kButtonHeight * static_cast<double>(n);
    double textHeight = title->height() + (o.message.empty() ? 0 : 6 + message->height());
    // With a title 20 high and a message 30 high, the text takes 56 and a one-row panel 16 + 56 +
    // 16 + 44 = 132, so top is 174.
    double panelHeight = kPad + textHeight + kPad + buttonsHeight;
    // Centred on the content area, which is always on screen.
    const double cy = 240;
    double top = cy - panelHeight / 2;

    auto* panel = group_->add<Rect>(kPanelWidth, panelHeight);
    panel->x = 160;
    panel->y = cy;
    panel->setFillColor({245, 245, 245, 255});

    title->anchorY = 0;
    title->x = 160;
    title->y = top + kPad;
    group_->insert(std::move(titleOwned));
    if (!o.message.empty()) {
        message->anchorY = 0;
        message->x = 160;
        message->y = top + kPad + title->height() + 6;
        group_->insert(std::move(message));
    }

    double buttonsTop = top + panelHeight - buttonsHeight;
    auto* line = group_->add<Rect>(kPanelWidth, 1);
    line->x = 160;
    line->y = buttonsTop;
    line->setFillColor({200, 200, 200, 255});
    for (size_t i = 0; i < o.buttons.size(); ++i) {
        double w = row ? kPanelWidth / static_cast<double>(n) : kPanelWidth;
        // Two buttons are 135 wide each, centred at 92.5 and 227.5.
        double bx = row ? 160 - kPanelWidth / 2 + w * (static_cast<double>(i) + 0.5) : 160;
        double by = row ? buttonsTop + kButtonHeight / 2 : buttonsTop + kButtonHeight * (static_cast<double>(i) + 0.5);
        auto* hit = group_->add<Rect>(w - 1, kButtonHeight - 1);
        hit->x = bx;
        hit->y = by;
        hit->setFillColor({245, 245, 245, 255});
        hit->name = "alertButton";
        int index = static_cast<int>(i) + 1;
        hit->onTap([this, index](const TapEvent&) {
            press(index);
            return true;
        });
        auto* label = group_->add<Text>(res_, TextOptions{.text = o.buttons[i],
                                                          .font = "system",
                                                          .fontSize = 16,
                                                          .color = {0, 100, 220, 255}});
        label->x = bx;
        label->y = by;
    }
}

}  // namespace engine
