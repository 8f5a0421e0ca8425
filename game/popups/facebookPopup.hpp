#pragma once
// The connect overlay: puts the player into social-network mode. It logs in, trades the
// short-lived access token for a long-lived one on the Graph host, and synchronises the
// profile with the backend, which answers with the player's user record. It shows only a
// panel saying it is connecting, with a turning spinner; no buttons.
//
// A failed login or a refused exchange is tried again (logging out first) up to three logins
// per opening. Closing never cancels a call already made: a late login still leads to the
// exchange and the sync, and a late sync result is still applied to the profile after the
// overlay has gone. Whenever the overlay closes before a sync result was applied, the player
// is out of social-network mode, and every way an opening ends without a sync result applied
// also ends the client's session: out of social-network mode there is no session to invite
// friends with.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/popups/overlay.hpp"
#include "game/scripts/KsApiOperation.hpp"

namespace engine {
class Image;
struct HttpResponse;
}  // namespace engine

namespace game {

struct FacebookEvent;

class FacebookPopup : public Overlay {
public:
    /// What the opener may ask for (showOverlay("facebookPopup", FacebookPopup::Params{...})).
    struct Params {
        /// The back key closes the overlay (the loading screen); the coin and play offers
        /// switch it off.
        bool backKeyCloses = true;
    };
    /// The long-lived token and its lifetime in seconds, as the exchange answers them.
    struct LongLivedToken {
        std::string token;
        int64_t lifetime = 0;
    };

    static constexpr const char* kName = "facebookPopup";
    static constexpr int kLoginAfterMs = 550;
    /// A failed login or a refused exchange is tried again while the attempt is at most this.
    static constexpr int kLastRetriedAttempt = 2;
    /// Seconds taken off the token's lifetime, so it is never used in its last minute.
    static constexpr int64_t kExpiryMargin = 60;

    explicit FacebookPopup(Game& game);
    ~FacebookPopup() override;

    /// Reads "access_token=<token>&expires=<seconds>": the token is the text between the two
    /// markers. Nothing when a marker, the token or a positive lifetime is missing.
    static std::optional<LongLivedToken> parseExchangeAnswer(const std::string& body);

    /// The login attempt of the current opening (1 to 3).
    int attempts() const;
    const engine::Image* spinner() const { return spinner_; }

protected:
    void build() override;
    void prepare() override;
    BackFunc backFunction() override;
    void left() override;

private:
    // One opening's run through login, exchange and sync; it outlives the overlay's showing.
    struct Connection {
        int attempts = 1;
        bool started = false;   // the first login was asked for
        bool finished = false;  // connected, or given up
        bool applied = false;   // a sync result is in the profile
        bool closed = false;    // this opening's overlay has started to close
    };
    using ConnectionRef = std::shared_ptr<Connection>;

    void login(const ConnectionRef& c);
    void onLogin(const ConnectionRef& c, const FacebookEvent& event);
    // A failed login or a refused exchange with attempts left: log out if logged in, then in.
    void retry(const ConnectionRef& c);
    void exchange(const ConnectionRef& c, const std::string& shortLivedToken);
    void onExchange(const ConnectionRef& c, const engine::HttpResponse& answer);
    void sync(const ConnectionRef& c, const LongLivedToken& token);
    void onSync(const ConnectionRef& c, const KsResult& result);
    // Gives up: "Could not log into Facebook", then ends as giveUp.
    void fail(const ConnectionRef& c);
    // The opening ends without a sync result: out of social-network mode, no session, close.
    void giveUp(const ConnectionRef& c);
    void closeFor(const ConnectionRef& c);
    void leaveFacebookMode(const ConnectionRef& c);
    // Logs the client out unless the player is in social-network mode or another opening may
    // still get there.
    void endSession(const ConnectionRef& c);
    bool anotherUnderWay(const ConnectionRef& c);
    // Wraps a step so that it does nothing once this overlay has been destroyed.
    template <class F>
    auto guarded(F step);

    Params params_;
    ConnectionRef current_;
    // Every opening whose calls may still answer (an opening whose login another replaced is
    // held by nothing and expires).
    std::vector<std::weak_ptr<Connection>> openings_;
    engine::Image* spinner_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
