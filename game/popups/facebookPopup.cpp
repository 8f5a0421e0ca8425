#include "game/popups/facebookPopup.hpp"

#include <algorithm>
#include <charconv>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/net/http.hpp"
#include "game/game.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/utcTime.hpp"

namespace game {

namespace {

constexpr const char* kTokenMarker = "access_token=";
constexpr const char* kExpiresMarker = "&expires=";
constexpr const char* kGiveUp = "Could not log into Facebook";
constexpr double kTitleY = UiBuilder::smallDialogTitleY(240);
constexpr double kSpinnerY = 262;
constexpr double kSpinnerSize = 48;

}  // namespace

FacebookPopup::FacebookPopup(Game& game) : Overlay(game, {.style = Style::offer, .tintOpacity = 0.7}) {}

FacebookPopup::~FacebookPopup() { *alive_ = false; }

template <class F>
auto FacebookPopup::guarded(F step) {
    return [this, alive = std::weak_ptr<bool>(alive_), step = std::move(step)](const auto&... args) {
        const auto a = alive.lock();
        if (a && *a) step(args...);
    };
}

std::optional<FacebookPopup::LongLivedToken> FacebookPopup::parseExchangeAnswer(const std::string& body) {
    const std::size_t tokenAt = body.find(kTokenMarker);
    if (tokenAt == std::string::npos) return std::nullopt;
    const std::size_t tokenStart = tokenAt + std::char_traits<char>::length(kTokenMarker);
    const std::size_t expiresAt = body.find(kExpiresMarker, tokenStart);
    if (expiresAt == std::string::npos) return std::nullopt;
    LongLivedToken out{.token = body.substr(tokenStart, expiresAt - tokenStart)};
    // The lifetime runs to the next field (or the end of the body).
    const char* first = body.data() + expiresAt + std::char_traits<char>::length(kExpiresMarker);
    const char* last = body.data() + body.size();
    const auto [end, error] = std::from_chars(first, last, out.lifetime);
    const bool lifetimeWhole = error == std::errc() && end != first && (end == last || *end == '&' || *end == '\n' || *end == '\r');
    if (out.token.empty() || !lifetimeWhole || out.lifetime <= 0) return std::nullopt;
    return out;
}

int FacebookPopup::attempts() const { return current_ ? current_->attempts : 0; }

// ----- The look -----

void FacebookPopup::build() {
    addSmallDialogBox();
    addTitle(game().getString("connectingToFB"), kTitleY, 24);
    spinner_ = panel().add<engine::Image>(game().platform().resources(), "assets/images/spinner.png", kSpinnerSize,
                                          kSpinnerSize);
    spinner_->name = "spinner";
    spinner_->x = engine::Metrics::kContentWidth / 2;
    spinner_->y = kSpinnerY;
}

void FacebookPopup::prepare() {
    const Params* given = params<Params>();
    params_ = given ? *given : Params{};
    // A new opening: an earlier one still under way carries on by itself, but no longer
    // speaks for this overlay.
    current_ = std::make_shared<Connection>();
    std::erase_if(openings_, [](const std::weak_ptr<Connection>& o) { return o.expired(); });
    openings_.push_back(current_);
    spin(*spinner_);
    after(kLoginAfterMs, [this, c = current_] {
        // Closed before the wait was over: nothing was asked, so nothing is started.
        if (c->closed) return;
        c->attempts = 1;
        c->started = true;
        login(c);
    });
}

FacebookPopup::BackFunc FacebookPopup::backFunction() {
    if (!params_.backKeyCloses) return {};
    return [this] { closeFor(current_); };
}

void FacebookPopup::left() { stopSpinning(*spinner_); }

// ----- Login -----

void FacebookPopup::login(const ConnectionRef& c) {
    LibFacebook* fb = game().libFacebook();
    if (!fb) {
        engine::log("No social network client in this build");
        fail(c);
        return;
    }
    fb->loginForPublishing(guarded([this, c](const FacebookEvent& e) { onLogin(c, e); }));
}

void FacebookPopup::onLogin(const ConnectionRef& c, const FacebookEvent& event) {
    if (event.type != FacebookEvent::Kind::session) {
        engine::log("Unhandled event type: " + event.typeName());
        giveUp(c);
        return;
    }
    if (event.phase != "login") {
        engine::log("Unhandled event phase: " + event.phase);
        giveUp(c);
        return;
    }
    if (!event.isError) {
        exchange(c, event.token);
        return;
    }
    if (c->attempts <= kLastRetriedAttempt && !anotherUnderWay(c)) {
        engine::log("FB login attempt " + std::to_string(c->attempts));
        ++c->attempts;
        retry(c);
        return;
    }
    fail(c);
}

void FacebookPopup::retry(const ConnectionRef& c) {
    LibFacebook* fb = game().libFacebook();
    // Log out first when there is a session; whatever the logout answers, log in again.
    if (fb && fb->isLoggedIn() && fb->logout(guarded([this, c](const FacebookEvent&) { login(c); }))) return;
    login(c);
}

// ----- The long-lived token -----

void FacebookPopup::exchange(const ConnectionRef& c, const std::string& shortLivedToken) {
    game().libFacebook()->exchangeToken(shortLivedToken,
                                        guarded([this, c](const engine::HttpResponse& r) { onExchange(c, r); }));
}

void FacebookPopup::onExchange(const ConnectionRef& c, const engine::HttpResponse& answer) {
    if (!answer.isError && answer.status == 200 && !answer.body.empty()) {
        if (const auto token = parseExchangeAnswer(answer.body)) {
            sync(c, *token);
            return;
        }
    } else if (!answer.isError && answer.status == 400 && c->attempts <= kLastRetriedAttempt &&
               !anotherUnderWay(c)) {
        engine::log("FB login attempt " + std::to_string(c->attempts));
        ++c->attempts;
        retry(c);
        return;
    }
    // A 400 with no attempts left (or while a later opening is under way, whose login a retry
    // would replace), a body without both markers, any other status, a transport failure
    // (whose text is never logged: it quotes the address and its secrets).
    fail(c);
}

// ----- The backend -----

void FacebookPopup::sync(const ConnectionRef& c, const LongLivedToken& token) {
    PlayerDetails* profile = game().playerDetails();
    if (!profile) {
        fail(c);
        return;
    }
    game().libFacebook()->addSecret(token.token);
    profile->facebookToken = token.token;
    profile->facebookTokenExpiry = token.lifetime + game().utcTime().getUtcTime() - kExpiryMargin;
    const KumulosApi::SyncUserValues values{.accessToken = token.token,
                                            .numCoins = profile->numCoins,
                                            .numPlays = profile->numPlays,
                                            .playTimestamp = profile->playTimestamp,
                                            .highScore = profile->highScore,
                                            .highScoreTime = profile->highScoreTime,
                                            .infinitePlays = profile->infinitePlays,
                                            .adsRemoved = profile->adsRemoved,
                                            .hasRated = profile->hasRated,
                                            .hasUserID = profile->usingFacebook};
    game().kumulosApi().syncUserNoScores(guarded([this, c](const KsResult& result) { onSync(c, result); }), values);
}

void FacebookPopup::onSync(const ConnectionRef& c, const KsResult& result) {
    PlayerDetails* profile = game().playerDetails();
    // A present answer that is no error result and holds the user record turns the mode on
    // (setFromResponse saves), even when the overlay has long gone.
    if (profile && result && !isKsError(result) && profile->setFromResponse(*result)) {
        c->applied = true;
        c->finished = true;
        closeFor(c);
        return;
    }
    engine::log("getUser failed ... Loading local savedata...");
    giveUp(c);
}

// ----- Closing -----

void FacebookPopup::fail(const ConnectionRef& c) {
    engine::log(kGiveUp);
    giveUp(c);
}

void FacebookPopup::giveUp(const ConnectionRef& c) {
    c->finished = true;
    leaveFacebookMode(c);
    endSession(c);
    closeFor(c);
}

void FacebookPopup::leaveFacebookMode(const ConnectionRef& c) {
    // An earlier opening failing late must not undo what a later one achieved.
    if (current_ && current_ != c && current_->applied) return;
    if (PlayerDetails* profile = game().playerDetails()) profile->usingFacebook = false;
}

void FacebookPopup::closeFor(const ConnectionRef& c) {
    // An earlier opening finishing late changes the profile, never this overlay.
    if (!c || c != current_ || c->closed || closing() || scenes().overlay() != this) return;
    c->closed = true;
    if (!c->applied) leaveFacebookMode(c);
    // Closed before its first login: nothing of this opening can answer any more.
    if (!c->started) {
        c->finished = true;
        endSession(c);
    }
    close();
}

void FacebookPopup::endSession(const ConnectionRef& c) {
    // A session left behind out of social-network mode is a player the home screen could take
    // for connected: invitations and their rewards would go out without a connection.
    LibFacebook* fb = game().libFacebook();
    if (!fb || !fb->isLoggedIn()) return;
    const PlayerDetails* profile = game().playerDetails();
    if ((profile && profile->usingFacebook) || anotherUnderWay(c)) return;
    // Refused (and logged) only while another operation of the client waits for its answer.
    fb->logout({});
}

bool FacebookPopup::anotherUnderWay(const ConnectionRef& c) {
    std::erase_if(openings_, [](const std::weak_ptr<Connection>& o) { return o.expired(); });
    return std::any_of(openings_.begin(), openings_.end(),
                       [&c](const std::weak_ptr<Connection>& o) {
                           const ConnectionRef other = o.lock();
                           return other && other != c && other->started && !other->finished;
                       });
}

}  // namespace game
