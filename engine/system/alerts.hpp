#pragma once
// Native alerts: a title, a message and a row of buttons, drawn by the engine over everything
// (the stage's system layer) and modal while up. One is shown at a time; later ones wait.

#include <functional>
#include <string>
#include <vector>

#include "engine/display/geometry.hpp"

namespace engine {

class Group;
class Resources;
class Stage;

struct AlertOptions {
    std::string title{};
    std::string message{};
    std::vector<std::string> buttons{"OK"};
    /// Called once when the alert goes: with the 1-based index of the button pressed, or 0
    /// when it was cancelled (back key, or cancel()).
    std::function<void(int index)> onComplete{};
};

class Alerts {
public:
    /// Draws into `stage`'s system layer, centred on the content area, dimming `visible`
    /// (the visible screen in content units).
    Alerts(Stage& stage, Resources& res, Bounds visible);
    ~Alerts();
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;

    /// Shows an alert (or queues it behind the one up); answers its id.
    int show(AlertOptions options);
    /// Takes an alert down (or out of the queue) as cancelled.
    void cancel(int id);
    /// True while an alert is up.
    bool showing() const { return group_ != nullptr; }
    /// The alert up, or nullptr.
    const AlertOptions* current() const { return queue_.empty() || !group_ ? nullptr : &queue_.front().options; }
    /// Presses button `index` (1-based) of the alert up, as a tap on it would.
    void press(int index);
    /// The back key: cancels the alert up; answers whether there was one.
    bool back();
    /// Every alert shown so far, in order (for tests and headless runs).
    const std::vector<AlertOptions>& history() const { return history_; }

private:
    struct Pending {
        int id;
        AlertOptions options;
    };
    void build();
    void finish(int index);

    Stage& stage_;
    Resources& res_;
    Bounds visible_;
    std::vector<Pending> queue_;
    std::vector<AlertOptions> history_;
    Group* group_ = nullptr;
    int nextId_ = 1;
};

}  // namespace engine
