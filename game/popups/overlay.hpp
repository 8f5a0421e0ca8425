#pragma once
// The base of the game's dialogs. Every overlay looks and moves alike: a black tint over the
// whole visible screen, and above it a panel (dialog panel, title, controls) that slides in
// from the right while the tint fades up, and slides back out when the overlay closes; the
// overlay is hidden 550 ms after closing began. An overlay reports what the player chose with
// outcome flags and owns the back key while it is up; its buttons take the press feedback of
// every screen (Screen::withFeedback).
//
// A new overlay is a few lines of layout:
//
//   class LeavePopup : public Overlay {
//   public:
//       explicit LeavePopup(Game& g) : Overlay(g, {.style = Style::dialog, .tintOpacity = 0.7,
//                                                   .raiseForAds = true}) {}
//   protected:
//       void build() override {
//           addSmallDialogBox();
//           addTitle(game().getString("quitGame?"), UiBuilder::smallDialogTitleY(240));
//           place(game().uiBuilder().BuildButton(game().getString("PLAY"),
//                                                withFeedback([this] { closeThen([] { ... }); })),
//                 160, 300);
//       }
//       BackFunc backFunction() override { return [this] { close(); }; }
//   };

#include <functional>
#include <memory>
#include <string>

#include "engine/app/metrics.hpp"
#include "engine/core/tween.hpp"
#include "game/screens/screen.hpp"
#include "game/screens/uiBuilder.hpp"

namespace engine {
class Button;
class DisplayObject;
class Group;
class Image;
class Rect;
}  // namespace engine

namespace game {

class ShadowedText;

class Overlay : public Screen {
public:
    /// A waiting spinner's turn.
    static constexpr double kSpinnerTurnMs = 1000;
    /// How the panel comes in and goes out.
    enum class Style {
        /// In over 300 ms with out-expo; out with out-expo (settings, quit, pause, new high score).
        dialog,
        /// In over 500 ms with out-expo; out with in-expo (coin and play offers, rate or like,
        /// the social connect, final results).
        offer,
    };
    struct Look {
        Style style = Style::dialog;
        /// The tint's opacity once faded in (0..1).
        double tintOpacity = 0.6;
        /// Lift the panel while ads are shown, to clear the banner.
        bool raiseForAds = false;
        /// How far it is lifted (units).
        double adRaise = 25;
    };
    using BackFunc = std::function<void()>;

    static constexpr int kDialogEntryMs = 300;
    static constexpr int kOfferEntryMs = 500;
    static constexpr int kClosingMs = 500;
    static constexpr int kHideAfterMs = 550;
    static constexpr double kAdRaise = 25;

    Overlay(Game& game, Look look);

    /// True from the start of closing until the overlay is entered again.
    bool closing() const { return closing_; }
    engine::Group& panel() const { return *panel_; }
    engine::Rect& tint() const { return *tint_; }
    const Look& look() const { return look_; }
    /// Enter or Space runs confirmFunction(); while closing, every key is taken and does
    /// nothing.
    bool keyPressed(const std::string& keyName) override;

protected:
    /// Builds the controls into panel() (once, when the overlay is created).
    virtual void build() = 0;
    /// Sets the controls' state each time the overlay is entered (before it slides in).
    virtual void prepare() {}
    /// The back key's action while the overlay is up; empty: the key does nothing.
    virtual BackFunc backFunction() { return {}; }
    /// What Enter and Space do on a keyboard: the tick, or the default button, with its press
    /// feedback; empty: they do nothing.
    virtual BackFunc confirmFunction() { return {}; }

    /// Slides the panel out, fades the tint and hides the overlay 550 ms later. A second
    /// call while closing does nothing.
    void close();
    /// Runs `then` and closes (the usual shape of a choice: set a flag, then close).
    void closeThen(const std::function<void()>& then);
    /// An outcome flag for the scene beneath.
    void setFlag(const std::string& name, bool value);

    // Layout helpers, in content units.
    /// The 319 x 233 dialog panel centred at (160, y).
    engine::Image* addSmallDialogBox(double y = 240);
    /// The 320 x 480 dialog panel over the content area.
    engine::Image* addLargeDialogBox();
    /// Takes `box` (a child of the panel, centred on its position) as the panel's frame: the
    /// part that must stay on the screen when the panel is lifted for the banner. The dialog
    /// box helpers do this themselves.
    void framePanel(const engine::DisplayObject& box);
    /// A drop-shadow title in Londrina Solid, centred at (160, y).
    ShadowedText* addTitle(const std::string& text, double y, double size = 24);
    /// Turns `spinner` from upright, one turn every kSpinnerTurnMs, until stopSpinning().
    static void spin(engine::DisplayObject& spinner);
    /// Stops the turning and sets `spinner` upright again.
    static void stopSpinning(engine::DisplayObject& spinner);
    /// Adds `button` to the panel at (x, y).
    template <class B>
    B* place(std::unique_ptr<B> button, double x, double y) {
        B* raw = panel_->insert(std::move(button));
        raw->x = x;
        raw->y = y;
        return raw;
    }

    void created() final;
    void entered() final;

private:
    Look look_;
    engine::Rect* tint_ = nullptr;
    engine::Group* panel_ = nullptr;
    PanelPlacement placement_;
    // The panel's frame (content units): the whole content area until a box is added.
    double frameTop_ = 0, frameBottom_ = engine::Metrics::kContentHeight;
    bool closing_ = false;
};

}  // namespace game
