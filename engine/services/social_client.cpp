/*
 * Acts as a social network's client: logins, graph requests and share or request dialogs, each
 * answered to a listener with a SocialEvent. A login goes one of three ways, chosen from the
 * platform's mode and the profile: scripted, through the browser, or as a test player. Success
 * ends in startSession, which sets the token that later calls attach. Answers known at once go
 * through deliverLater and reach the listener from a timer; network answers arrive through send.
 * Dialogs for the player wait in dialogQueue_, with one panel at a time for its front.
 */
#include "engine/services/social_client.hpp"

#include <openssl/rand.h>

#include <algorithm>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"
#include "engine/net/http.hpp"
#include "engine/net/redirect_listener.hpp"
#include "engine/net/url.hpp"
#include "engine/system/device.hpp"
#include "engine/system/platform_actions.hpp"

namespace engine {

namespace {

constexpr double kPanelWidth = 280;
constexpr double kPad = 14;
constexpr double kHeaderHeight = 34;
constexpr double kButtonWidth = 96;
constexpr double kButtonHeight = 34;
constexpr Color kHeaderColour{66, 92, 160, 255};
constexpr Color kPanelColour{250, 250, 252, 255};
constexpr Color kRuleColour{214, 218, 228, 255};
constexpr Color kTextColour{34, 36, 44, 255};
constexpr Color kLinkColour{52, 86, 170, 255};
constexpr Color kCancelColour{228, 230, 236, 255};
constexpr Color kCancelTextColour{50, 54, 64, 255};

constexpr const char* kNoSession = "The user is not logged in";
constexpr int64_t kRedirectPollMs = 50;
constexpr const char* kUnreachable = "The social network could not be reached";

// The order must match the values of LoginOutcome: readSettings casts an index from here to the
// enum, and scriptedLogin indexes with the enum for its log line. The names below are tied to
// DialogAnswer in the same way, and both loops in readSettings run over exactly four names.
const char* kOutcomeNames[] = {"success", "error", "failed", "cancelled"};
const char* kDialogAnswerNames[] = {"player", "complete", "cancel", "error"};

// Gives the first value with that name, or an empty text when there is none. buildPanel relies on
// this to leave out a story's absent and empty lines alike.
std::string paramValue(const SocialClient::Params& params, const std::string& name) {
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return {};
}

// Unlike paramValue, this tells an absent field from an empty one. pollBrowserLogin needs that: an
// "error" field counts as an error even if its value is empty.
std::optional<std::string> field(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(const std::string& a, const std::string& b) {
    // Unequal lengths set diff at the start, and the loop only adds bits to it without stopping at
    // the first difference. For "ab" and "ac" the last pair gives 0x62 ^ 0x63 = 1, so the result
    // is false.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// Accepts 1 to 1024 characters from the set that a URL carries without escaping. Anything else,
// including the empty text that stands for a missing field, makes the login fail before a token is
// stored.
bool plausibleToken(const std::string& token) {
    return !token.empty() && token.size() <= 1024 &&
           token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~") ==
               std::string::npos;
}

// A lifetime in seconds: digits only, at least one second, at most about thirty years.
std::optional<int64_t> lifetimeOf(const std::optional<std::string>& text) {
    // The limit of ten characters is checked first so that stoll cannot overflow and throw, and
    // the digits-only test rules out signs, spaces and fractions. "3600" gives 3600; "0", "-5" and
    // "1.5" give nothing.
    if (!text || text->empty() || text->size() > 10 || text->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int64_t v = std::stoll(*text);
    if (v <= 0) return std::nullopt;
    return v;
}

// 32 hex digits from the system's random source: a login's state must not be guessable.
std::string randomState() {
    unsigned char bytes[16];
    // An empty result means that the random source failed; browserLogin then gives up the login
    // instead of going on without a state.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Inserts both texts into the markup as they are, so callers must pass fixed wording and nothing
// taken from the request.
std::string browserPage(const std::string& title, const std::string& text) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body style=\"font-family:sans-serif;text-align:center;padding:48px;color:#2a1450;"
           "background:#fff4dc\"><h1>" +
           title + "</h1><p>" + text + "</p></body></html>";
}

}  // namespace

const char* SocialEvent::kindName(Kind kind) {
    switch (kind) {
        case Kind::session: return "session";
        case Kind::request: return "request";
        case Kind::dialog: return "dialog";
    }
    return "";
}

const char* SocialEvent::phaseName(Phase phase) {
    switch (phase) {
        case Phase::none: return "";
        case Phase::login: return "login";
        case Phase::loginFailed: return "loginFailed";
        case Phase::loginCancelled: return "loginCancelled";
        case Phase::logout: return "logout";
    }
    return "";
}

// What one waiting browser login needs, made in browserLogin and then owned by browser_. Building
// it also sets up the listener, whose port goes into the redirect address. A non-null browser_ is
// what marks a login as waiting.
struct SocialClient::BrowserLogin {
    RedirectListener listener;
    std::string state;
    std::vector<std::string> permissions;
    Listener done;
    TimerHandle poll;
    TimerHandle timeout;
};

SocialClient::SocialClient(const DeviceProfile& device, Clock& clock, Timers& timers, Random& random,
                           Http& http, Stage& stage, Resources& res, PlatformActions& actions, Bounds visible)
    : clock_(clock),
      timers_(timers),
      random_(random),
      http_(http),
      stage_(stage),
      res_(res),
      actions_(actions),
      visible_(visible),
      loginMode_(actions.mode() == PlatformActions::Mode::launch ? LoginMode::browser : LoginMode::scripted) {
    // Runs after loginMode_ has its default from the platform's mode (launch gives browser,
    // anything else scripted), so the profile's settings win.
    readSettings(device.services);
}

SocialClient::~SocialClient() {
    *alive_ = false;
    // Stops what could still call back into this object: the browser login's timers, transfers,
    // pending answers and the panel with its buttons. Listeners still waiting hear nothing.
    if (browser_) {
        browser_->poll.cancel();
        browser_->timeout.cancel();
        browser_.reset();
    }
    for (uint64_t id : transfers_) http_.cancel(id);
    for (auto& d : deliveries_) d.cancel();
    if (panel_) panel_->removeSelf();
}

// Reads each key on its own, so a bad value is logged and does not stop the others. The order
// matters for the login mode: a valid "player" is read after "login" and therefore wins over it.
void SocialClient::readSettings(const Json& services) {
    if (!services.is_object()) return;
    const auto social = services.find("social");
    if (social == services.end()) return;
    if (!social->is_object()) {
        log("Social client: services.social must be an object; using the defaults");
        return;
    }
    auto outcomeOf = [](const Json& v) -> std::optional<LoginOutcome> {
        if (!v.is_string()) return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            if (v.get<std::string>() == kOutcomeNames[i]) return static_cast<LoginOutcome>(i);
        }
        return std::nullopt;
    };
    if (auto it = social->find("login"); it != social->end() && it->is_string() && *it == "browser") {
        loginMode_ = LoginMode::browser;
    } else if (it != social->end()) {
        // A single name and a list end in the same vector, and one bad entry discards the whole
        // list. ["failed", "success"] becomes two outcomes; an empty list is refused, because
        // nextLoginOutcome needs at least one entry.
        std::vector<LoginOutcome> outcomes;
        bool usable = true;
        if (it->is_array() && !it->empty()) {
            for (const auto& v : *it) {
                auto o = outcomeOf(v);
                if (!o) usable = false;
                else outcomes.push_back(*o);
            }
        } else if (auto o = outcomeOf(*it)) {
            outcomes.push_back(*o);
        } else {
            usable = false;
        }
        if (usable) {
            loginOutcomes_ = std::move(outcomes);
            loginMode_ = LoginMode::scripted;
        } else {
            log("Social client: services.social.login must be \"browser\", \"success\", \"error\", \"failed\", "
                "\"cancelled\" or a list of them; logins succeed");
            loginMode_ = LoginMode::scripted;
        }
    }
    if (auto it = social->find("player"); it != social->end()) {
        if (it->is_string() && !it->get<std::string>().empty() &&
            it->get<std::string>().find_first_not_of("0123456789") == std::string::npos) {
            testPlayer_ = it->get<std::string>();
            loginMode_ = LoginMode::testPlayer;
        } else {
            log("Social client: services.social.player must be a person's id (digits)");
        }
    }
    if (auto it = social->find("loginTimeoutMs"); it != social->end()) {
        if (it->is_number_integer() && it->get<int64_t>() > 0) {
            loginTimeoutMs_ = it->get<int64_t>();
        } else {
            log("Social client: services.social.loginTimeoutMs must be a positive whole number of milliseconds");
        }
    }
    if (auto it = social->find("accessToken"); it != social->end()) {
        if (it->is_string() && !it->get<std::string>().empty()) {
            presetToken_ = it->get<std::string>();
        } else {
            log("Social client: services.social.accessToken must be a non-empty text; tokens are drawn");
        }
    }
    if (auto it = social->find("tokenLifetime"); it != social->end()) {
        if (it->is_number_integer() && it->get<int64_t>() > 0) {
            tokenLifetime_ = it->get<int64_t>();
        } else {
            log("Social client: services.social.tokenLifetime must be a positive whole number of seconds");
        }
    }
    if (auto it = social->find("dialogs"); it != social->end()) {
        bool found = false;
        for (int i = 0; i < 4 && it->is_string(); ++i) {
            if (it->get<std::string>() == kDialogAnswerNames[i]) {
                dialogAnswer_ = static_cast<DialogAnswer>(i);
                found = true;
            }
        }
        if (!found) {
            log("Social client: services.social.dialogs must be \"player\", \"complete\", \"cancel\" or "
                "\"error\"; the player answers");
        }
    }
}

// Counts on login() having raised logins_ first. With two outcomes listed, logins_ at 1 gives
// index 0, at 2 gives index 1, and at 5 gives min(4, 1) = 1.
SocialClient::LoginOutcome SocialClient::nextLoginOutcome() {
    // The list is played in turn; its last entry stands for every later login.
    const size_t i = std::min(static_cast<size_t>(logins_ - 1), loginOutcomes_.size() - 1);
    return loginOutcomes_[i];
}

// The alphabet has 26 + 26 + 10 = 62 characters, hence the indexes 0 to 61. Scripted logins use
// such a token when the profile presets none.
std::string SocialClient::freshToken() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string token;
    token.reserve(kTokenLength);
    for (int i = 0; i < kTokenLength; ++i) token += kAlphabet[random_.R(0, 61)];
    return token;
}

void SocialClient::deliverLater(Listener done, SocialEvent event) {
    // Drop handles of answers already delivered so the list stays short.
    std::erase_if(deliveries_, [](const TimerHandle& h) { return !h.active(); });
    // Even a delay of zero goes through the timers, so done does not run inside the caller's own
    // call. The closure owns done and the event and does not touch this object; its handle is kept
    // so that the destructor can cancel it.
    deliveries_.push_back(timers_.after(0, [done = std::move(done), event = std::move(event)] {
        if (done) done(event);
    }));
}

void SocialClient::login(const std::string& appId, std::vector<std::string> permissions, Listener done) {
    // Raised before anything else: nextLoginOutcome picks by this count, and testPlayerLogin
    // compares it to tell whether a later login has replaced its own.
    ++logins_;
    if (browser_) {
        log("Social client: the login waiting for the browser is abandoned");
        browser_.reset();
    }
    switch (loginMode_) {
        case LoginMode::scripted: scriptedLogin(appId, std::move(permissions), std::move(done)); break;
        case LoginMode::browser: browserLogin(appId, std::move(permissions), std::move(done)); break;
        case LoginMode::testPlayer: testPlayerLogin(appId, std::move(permissions), std::move(done)); break;
    }
}

int SocialClient::redirectPort() const { return browser_ ? browser_->listener.port() : 0; }

// Puts a successful login into effect for all three ways of logging in. The lifetime is relative
// and becomes a wall-clock time: at second 1000 with a lifetime of 3600, the session expires at
// 4600. The caller still has to deliver the returned event.
SocialEvent SocialClient::startSession(std::string token, int64_t lifetime, std::vector<std::string> permissions) {
    token_ = std::move(token);
    expiration_ = clock_.wallSeconds() + lifetime;
    permissions_ = std::move(permissions);
    return SocialEvent{.kind = SocialEvent::Kind::session,
                       .phase = SocialEvent::Phase::login,
                       .token = token_,
                       .expiration = expiration_};
}

void SocialClient::browserLogin(const std::string& appId, std::vector<std::string> permissions, Listener done) {
    auto failed = [&](const std::string& why) {
        log("Social client: cannot log in in the browser: " + why);
        deliverLater(std::move(done), SocialEvent{.kind = SocialEvent::Kind::session,
                                                  .phase = SocialEvent::Phase::loginFailed});
    };
    if (loginUrl_.empty()) return failed("no login page is set");
    auto b = std::make_unique<BrowserLogin>();
    if (!b->listener.ok()) return failed("no loopback port to return to");
    b->state = randomState();
    if (b->state.empty()) return failed("no random state");
    std::string scope;
    for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
    const std::string url = loginUrl_ + "/dialog/oauth?" +
                            formEncode({{"client_id", appId},
                                        {"redirect_uri", b->listener.address(kRedirectPath)},
                                        {"state", b->state},
                                        {"scope", scope},
                                        {"response_type", "token"}});
    // Comes before done is moved into b, since failed still needs it here.
    if (!actions_.openUrl(url)) return failed("the browser could not be opened");
    log("Social client: login to app " + appId + " in the browser, answer expected on port " +
        std::to_string(b->listener.port()));
    b->permissions = std::move(permissions);
    b->done = std::move(done);
    // Polling from a timer lets the game run on while the player is in the browser. Whichever
    // comes first, an answer or the timeout, ends the login through endBrowserLogin, which cancels
    // both timers.
    b->poll = timers_.every(kRedirectPollMs, [this] { pollBrowserLogin(); });
    b->timeout = timers_.after(loginTimeoutMs_, [this] {
        log("Social client: the login page got no answer in time; the login is cancelled");
        endBrowserLogin(SocialEvent{.kind = SocialEvent::Kind::session, .phase = SocialEvent::Phase::loginCancelled});
    });
    browser_ = std::move(b);
}

// Takes the one answer that a login gets. The checks run in a fixed order: readable fields, the
// state, an error, then token and lifetime, so nothing else in an answer with the wrong state is
// used. The event starts as loginFailed, and only a cancellation or a usable token changes that.
// Each branch replies to the browser before the login ends.
void SocialClient::pollBrowserLogin() {
    if (!browser_) return;
    const auto request = browser_->listener.poll(kRedirectPath);
    if (!request) return;
    RedirectListener& listener = browser_->listener;
    const auto fields = formDecode(request->rawQuery);
    SocialEvent event{.kind = SocialEvent::Kind::session, .phase = SocialEvent::Phase::loginFailed};
    if (!fields) {
        log("Social client: the login's answer is malformed; the login failed");
        listener.respond(400, browserPage("Login failed", "The answer could not be read. Go back to the game and try again."));
    } else if (!sameSecret(field(*fields, "state").value_or(""), browser_->state)) {
        // Not the answer to this login: another page may be trying to plant its own token.
        log("Social client: the login's answer carries the wrong state; the login failed");
        listener.respond(400, browserPage("Login failed", "This answer does not belong to the game's login."));
    } else if (const auto error = field(*fields, "error")) {
        // "access_denied" is the OAuth code for a user who declined, so it is reported as a
        // cancellation; other codes count as failures.
        const bool cancelled = *error == "access_denied";
        log(std::string("Social client: the login page answered ") + (cancelled ? "cancelled" : "an error"));
        event.phase = cancelled ? SocialEvent::Phase::loginCancelled : SocialEvent::Phase::loginFailed;
        listener.respond(200, browserPage(cancelled ? "Login cancelled" : "Login failed",
                                          "You can close this page and go back to the game."));
    } else {
        const std::string token = field(*fields, "access_token").value_or("");
        const auto lifetime = lifetimeOf(field(*fields, "expires_in"));
        if (plausibleToken(token) && lifetime) {
            log("Social client: logged in through the browser");
            event = startSession(token, *lifetime, std::move(browser_->permissions));
            listener.respond(200, browserPage("Logged in", "You can close this page and go back to the game."));
        } else {
            log("Social client: the login's answer lacks a usable token or lifetime; the login failed");
            listener.respond(400, browserPage("Login failed", "The answer could not be read. Go back to the game and try again."));
        }
    }
    // Must come last: it empties browser_ and closes the listener through which the replies above
    // were sent.
    endBrowserLogin(std::move(event));
}

void SocialClient::endBrowserLogin(SocialEvent event) {
    if (!browser_) return;
    // Taking the login out of browser_ first means that a second call finds nothing, so done is
    // delivered once.
    std::unique_ptr<BrowserLogin> b = std::move(browser_);
    b->poll.cancel();
    b->timeout.cancel();
    b->listener.close();
    deliverLater(std::move(b->done), std::move(event));
}

void SocialClient::testPlayerLogin(const std::string& appId, std::vector<std::string> permissions, Listener done) {
    if (loginUrl_.empty()) {
        log("Social client: cannot log the test player in: no login address is set");
        deliverLater(std::move(done), SocialEvent{.kind = SocialEvent::Kind::session,
                                                  .phase = SocialEvent::Phase::loginFailed});
        return;
    }
    log("Social client: login to app " + appId + " as the test player " + testPlayer_);
    HttpRequest req{.method = "POST", .url = loginUrl_ + "/devnet/login", .maxBodyBytes = kMaxTokenAnswerBytes};
    req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    req.body = formEncode({{"client_id", appId}, {"player", testPlayer_}});
    // Remembers which login this answer belongs to. If login() runs again first, logins_ has moved
    // on, say from 1 to 2, and the late answer is dropped without calling done, so it cannot
    // overwrite the newer session.
    const int generation = logins_;
    send(std::move(req), [this, generation, permissions = std::move(permissions),
                          done = std::move(done)](const HttpResponse& r) mutable {
        if (generation != logins_) return;  // a later login took over
        SocialEvent event{.kind = SocialEvent::Kind::session, .phase = SocialEvent::Phase::loginFailed};
        if (r.isError) {
            // An unreachable network is reported as phase login with isError set, just like the
            // error outcome in scriptedLogin; loginFailed stands for a refused or unreadable
            // answer.
            event.phase = SocialEvent::Phase::login;
            event.isError = true;
            event.response = kUnreachable;
        } else if (r.status == 200) {
            const auto fields = formDecode(r.body);
            const std::string token = fields ? field(*fields, "access_token").value_or("") : "";
            const auto lifetime = fields ? lifetimeOf(field(*fields, "expires_in")) : std::nullopt;
            if (plausibleToken(token) && lifetime) event = startSession(token, *lifetime, std::move(permissions));
            else log("Social client: the test player's login answer could not be read");
        } else {
            log("Social client: the network refused the test player's login (status " + std::to_string(r.status) + ")");
        }
        if (done) done(event);
    });
}

void SocialClient::send(HttpRequest req, std::function<void(const HttpResponse&)> handle) {
    // The id is known only once http_.send has returned, after the callback was built, so both
    // share it through a pointer. The callback uses it to take its entry out of transfers_, the
    // list of requests that the destructor must cancel.
    auto id = std::make_shared<uint64_t>(0);
    *id = http_.send(std::move(req), [this, id, handle = std::move(handle), alive = std::weak_ptr<bool>(alive_)](
                                         const HttpResponse& r) {
        // Checked before any member is touched: the destructor sets the flag to false, and an
        // answer that comes after that is dropped.
        const auto a = alive.lock();
        if (!a || !*a) return;
        std::erase(transfers_, *id);
        handle(r);
    });
    transfers_.push_back(*id);
}

void SocialClient::scriptedLogin(const std::string& appId, std::vector<std::string> permissions, Listener done) {
    const LoginOutcome outcome = nextLoginOutcome();
    log("Social client: login to app " + appId + " (" + kOutcomeNames[static_cast<int>(outcome)] + ")");
    SocialEvent event{.kind = SocialEvent::Kind::session};
    switch (outcome) {
        case LoginOutcome::success:
            event = startSession(presetToken_.empty() ? freshToken() : presetToken_, tokenLifetime_,
                                 std::move(permissions));
            break;
        case LoginOutcome::error:
            event.phase = SocialEvent::Phase::login;
            event.isError = true;
            event.response = kUnreachable;
            break;
        case LoginOutcome::failed:
            event.phase = SocialEvent::Phase::loginFailed;
            break;
        case LoginOutcome::cancelled:
            event.phase = SocialEvent::Phase::loginCancelled;
            break;
    }
    deliverLater(std::move(done), std::move(event));
}

void SocialClient::request(const std::string& path, const std::string& method, const Params& params,
                           Listener done) {
    if (!loggedIn()) {
        deliverLater(std::move(done), SocialEvent{.kind = SocialEvent::Kind::request, .isError = true,
                                                  .response = kNoSession});
        return;
    }
    Params all = params;
    all.emplace_back("access_token", token_);
    std::string url = graphUrl_ + "/";
    // Drops one leading slash, so that "/me" and "me" both lead to graphUrl_ + "/me".
    url += path.empty() || path.front() != '/' ? path : path.substr(1);
    HttpRequest req{.method = method == "POST" ? "POST" : "GET", .maxBodyBytes = kMaxGraphAnswerBytes};
    if (req.method == "POST") {
        req.url = url;
        req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        req.body = formEncode(all);
    } else {
        // For GET the parameters, with the token among them, go into the query. A path that
        // already has a query is extended: "me?a=1" continues with "&", "me" with "?".
        req.url = url + (url.find('?') == std::string::npos ? "?" : "&") + formEncode(all);
    }
    send(std::move(req), [done = std::move(done)](const HttpResponse& r) {
        SocialEvent event{.kind = SocialEvent::Kind::request, .status = r.status};
        if (r.isError) {
            // The transport's own text may quote the address, and with it the token.
            event.isError = true;
            event.response = kUnreachable;
        } else {
            // A status of 400 or above is an error but keeps the body, so the listener can read
            // what the network said.
            event.isError = r.status >= 400;
            event.response = r.body;
        }
        if (done) done(event);
    });
}

void SocialClient::showDialog(const std::string& type, const Params& params, Listener done) {
    if (!loggedIn() || (type != "feed" && type != "apprequests")) {
        deliverLater(std::move(done),
                     SocialEvent{.kind = SocialEvent::Kind::dialog, .isError = true,
                                 .response = loggedIn() ? "Unknown dialog: " + type : std::string(kNoSession)});
        return;
    }
    if (dialogAnswer_ != DialogAnswer::player) {
        dialogs_.push_back({type, params, {}});
        if (dialogAnswer_ == DialogAnswer::complete) {
            sendDialog(type, params, std::move(done));
            return;
        }
        SocialEvent event{.kind = SocialEvent::Kind::dialog};
        if (dialogAnswer_ == DialogAnswer::error) {
            event.isError = true;
            event.response = kUnreachable;
        }
        deliverLater(std::move(done), std::move(event));
        return;
    }
    dialogQueue_.push_back({type, params, std::move(done)});
    // If a panel is already up, the new dialog waits; finishDialog builds its panel once those
    // ahead of it are answered.
    if (!panel_) buildPanel();
}

// Clears local state and tells the network nothing. Requests already sent carry their own copy of
// the token and still report, while dialogs left in the queue meet sendDialog's own login check.
void SocialClient::logout(Listener done) {
    token_.clear();
    expiration_ = 0;
    permissions_.clear();
    deliverLater(std::move(done),
                 SocialEvent{.kind = SocialEvent::Kind::session, .phase = SocialEvent::Phase::logout});
}

void SocialClient::answerDialog(bool complete) {
    // An open panel means that the queue is not empty, which finishDialog needs before it takes
    // the front.
    if (panel_) finishDialog(complete);
}

bool SocialClient::back() {
    if (!panel_) return false;
    finishDialog(false);
    return true;
}

void SocialClient::finishDialog(bool complete) {
    // Taken out of the queue first: buildPanel reads the front, so the answered dialog must be
    // gone before the next panel is built, and d keeps what the sending below needs.
    PendingDialog d = std::move(dialogQueue_.front());
    dialogQueue_.erase(dialogQueue_.begin());
    panel_->removeSelf();
    panel_ = nullptr;
    if (!dialogQueue_.empty()) buildPanel();
    log(std::string("Social client: ") + d.type + " dialog " + (complete ? "sent" : "cancelled"));
    if (complete) {
        sendDialog(d.type, d.params, std::move(d.done));
        return;
    }
    // Answered from the next frame like every other answer, never from inside the tap.
    deliverLater(std::move(d.done), SocialEvent{.kind = SocialEvent::Kind::dialog});
}

void SocialClient::sendDialog(const std::string& type, const Params& params, Listener done) {
    // Asked again because the session may have ended while the panel was open.
    if (!loggedIn()) {
        deliverLater(std::move(done),
                     SocialEvent{.kind = SocialEvent::Kind::dialog, .isError = true, .response = kNoSession});
        return;
    }
    const bool feed = type == "feed";
    Params all = params;
    all.emplace_back("access_token", token_);
    HttpRequest req{.method = "POST",
                    .url = graphUrl_ + (feed ? "/me/feed" : "/me/apprequests"),
                    .maxBodyBytes = kMaxGraphAnswerBytes};
    req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    req.body = formEncode(all);
    send(std::move(req), [feed, done = std::move(done)](const HttpResponse& r) {
        SocialEvent event{.kind = SocialEvent::Kind::dialog, .status = r.status};
        // With exceptions turned off, a body that is not JSON gives a discarded value, for which
        // is_object() is false, so it ends in the error branch below.
        const Json answer = r.isError ? Json() : Json::parse(r.body, nullptr, false);
        if (r.isError) {
            event.isError = true;
            event.response = kUnreachable;
        } else if (r.status >= 400 || !answer.is_object()) {
            event.isError = true;
            event.response = r.body;
        } else if (feed && answer.contains("id") && answer["id"].is_string()) {
            // A story counts as posted only if the answer holds an id as text. The listener gets
            // it in query form: the id "79" becomes post_id=79.
            event.didComplete = true;
            event.response = "post_id=" + percentEncode(answer["id"].get<std::string>());
        } else if (!feed && answer.contains("request") && answer["request"].is_string()) {
            event.didComplete = true;
            event.response = "request=" + percentEncode(answer["request"].get<std::string>());
            if (answer.contains("to") && answer["to"].is_array()) {
                for (size_t i = 0; i < answer["to"].size(); ++i) {
                    if (answer["to"][i].is_string()) {
                        // %5B and %5D are the encoded brackets of to[i]. Request "7" to ["11",
                        // "12"] gives request=7&to%5B0%5D=11&to%5B1%5D=12. The index is the place
                        // in the network's list, so an entry that is not text leaves a gap in the
                        // numbers.
                        event.response += "&to%5B" + std::to_string(i) + "%5D=" +
                                          percentEncode(answer["to"][i].get<std::string>());
                    }
                }
            }
        } else {
            event.isError = true;
            event.response = r.body;
        }
        log(std::string("Social client: the network ") + (event.didComplete ? "took" : "refused") + " the " +
            (feed ? "story" : "request"));
        if (done) done(event);
    });
}

// Draws the panel for the front of the queue, which must not be empty. The body texts are measured
// before the panel is sized, because its height depends on them; header, body, rule and buttons
// are then placed from the top edge down. Along the way the title, body lines and button labels
// are gathered into a record for dialogs_.
void SocialClient::buildPanel() {
    const PendingDialog& d = dialogQueue_.front();
    const bool feed = d.type == "feed";
    SocialDialogRecord record{d.type, d.params, {}};

    panel_ = stage_.system().add<Group>();
    panel_->name = "socialDialog";
    panel_->blocksTouches = true;

    addCover(*panel_, visible_, {0, 0, 0, 130});

    // The body texts, measured first so that the panel fits them.
    struct Line {
        std::string text;
        double size;
        Color colour;
    };
    std::vector<Line> lines;
    if (feed) {
        if (auto v = paramValue(d.params, "name"); !v.empty()) lines.push_back({v, 15, kTextColour});
        if (auto v = paramValue(d.params, "description"); !v.empty()) lines.push_back({v, 12, kTextColour});
        if (auto v = paramValue(d.params, "link"); !v.empty()) lines.push_back({v, 11, kLinkColour});
    } else {
        lines.push_back({paramValue(d.params, "message"), 13, kTextColour});
    }
    std::vector<std::unique_ptr<Text>> texts;
    double bodyHeight = 0;
    for (const auto& line : lines) {
        // Created outside the panel to learn its height, and moved into it later. The width leaves
        // kPad on each side, 280 - 28 = 252, and the 8 added to the height is the gap below each
        // text.
        auto t = std::make_unique<Text>(res_, TextOptions{.text = line.text,
                                                          .font = "system",
                                                          .fontSize = line.size,
                                                          .width = kPanelWidth - 2 * kPad,
                                                          .align = TextAlign::left,
                                                          .color = line.colour});
        bodyHeight += t->height() + 8;
        texts.push_back(std::move(t));
    }
    // The fixed parts make 34 + 14 + 14 + 34 + 14 = 110. One text 20 high adds 28, giving 138, so
    // top becomes 240 - 69 = 171.
    const double panelHeight = kHeaderHeight + kPad + bodyHeight + kPad + kButtonHeight + kPad;
    const double cy = 240;  // the content area's centre is always on screen
    const double top = cy - panelHeight / 2;
    const double left = 160 - kPanelWidth / 2;

    auto* panel = panel_->add<Rect>(kPanelWidth, panelHeight);
    panel->x = 160;
    panel->y = cy;
    panel->setFillColor(kPanelColour);
    panel->onTouch([](const TouchEvent&) { return true; });

    auto* header = panel_->add<Rect>(kPanelWidth, kHeaderHeight);
    header->x = 160;
    header->y = top + kHeaderHeight / 2;
    header->setFillColor(kHeaderColour);
    const std::string title = feed ? "Share" : "Send a request";
    auto* titleText = panel_->add<Text>(res_, TextOptions{.text = title, .font = "system", .fontSize = 15,
                                                          .color = colors::white});
    titleText->anchorX = 0;
    titleText->x = left + kPad;
    titleText->y = header->y;
    record.texts.push_back(title);

    double y = top + kHeaderHeight + kPad;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Added in the order of measuring, so texts[i] still matches lines[i] for the record. y
        // steps by the same height plus 8 that went into bodyHeight; changing one without the
        // other would push the body into the buttons or leave a hole above them.
        Text* t = panel_->insert(std::move(texts[i]));
        t->anchorX = 0;
        t->anchorY = 0;
        t->x = left + kPad;
        t->y = y;
        y += t->height() + 8;
        record.texts.push_back(lines[i].text);
    }

    auto* rule = panel_->add<Rect>(kPanelWidth, 1);
    rule->x = 160;
    // With top at 171 and a height of 138 the buttons begin at 261 and the rule lies at 254,
    // halfway into the padding above them.
    rule->y = top + panelHeight - kPad - kButtonHeight - kPad / 2;
    rule->setFillColor(kRuleColour);

    const double by = top + panelHeight - kPad - kButtonHeight / 2;
    auto addButton = [&](const std::string& label, double x, Color fill, Color ink, bool complete) {
        auto* hit = panel_->add<Rect>(kButtonWidth, kButtonHeight);
        hit->x = x;
        hit->y = by;
        hit->setFillColor(fill);
        hit->name = "socialDialogButton";
        hit->onTap([this, complete](const TapEvent&) {
            answerDialog(complete);
            return true;
        });
        auto* text = panel_->add<Text>(res_, TextOptions{.text = label, .font = "system", .fontSize = 15, .color = ink});
        text->x = x;
        text->y = by;
        record.texts.push_back(label);
    };
    const double right = 160 + kPanelWidth / 2;
    // Laid out from the right edge at 300: the sending button is centred at 238 and covers 190 to
    // 286, while Cancel, centred at 134, covers 86 to 182, which leaves the gap of 8.
    addButton("Cancel", right - kPad - kButtonWidth * 1.5 - 8, kCancelColour, kCancelTextColour, false);
    addButton(feed ? "Post" : "Send", right - kPad - kButtonWidth / 2, kHeaderColour, colors::white, true);

    log("Social client: " + d.type + " dialog shown");
    dialogs_.push_back(std::move(record));
}

}  // namespace engine
