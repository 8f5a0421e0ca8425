/*
 * Runs Facebook operations and hands each result to its listener. Login, request, showDialog and
 * logout store a record in pending_ and then start the social client, or in the simulator a timer
 * or a plain HTTP call. These routes meet in onComplete, which turns the raw result into a
 * FacebookEvent, updates loggedIn_, frees pending_ and calls the listener. The token exchange and
 * the page check go through send instead and leave pending_ alone, so they can run beside an
 * operation. The shared alive_ flag keeps late completions from touching a destroyed object.
 */
#include "game/scripts/lib_facebook.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/net/http.hpp"
#include "engine/net/url.hpp"

namespace game {

namespace {

// Already percent-encoded, so it must be joined to the address as it is; encoding it again would
// turn each %20 into %2520. Only the page id put between the two halves still needs encoding.
constexpr const char* kFanCheckStart =
    "SELECT%20page_id%20FROM%20page%20WHERE%20page_id%20IN%20(SELECT%20page_id%20FROM%20page_fan%20WHERE%20uid="
    "me()%20AND%20(page_id='";
constexpr const char* kFanCheckEnd = "'))";

// Builds the copy kept in the pending record; the client is given the original list. A key listed
// twice keeps its last value here: a=1, a=2 becomes {"a":"2"}.
engine::Json paramsObject(const FacebookParams& params) {
    engine::Json out = engine::Json::object();
    for (const auto& [key, value] : params) out[key] = value;
    return out;
}

// The operation and the event as one debug line (the listener left out).
engine::Json describe(const FacebookOperation& op) {
    return engine::Json{{"path", op.path}, {"method", op.method}, {"dialogType", op.dialogType}, {"params", op.params}};
}

}  // namespace

// Gives the best text available: the error object's "message" if it is a string, an error that is
// itself a string, or else the error written out as JSON. A response of {"error":{"code":4}}
// therefore yields {"code":4}. Empty means that the response is no object or has no "error"
// member, as with a plain text answer.
std::string FacebookEvent::errorMessage() const {
    if (!response.is_object()) return {};
    const auto error = response.find("error");
    if (error == response.end()) return {};
    if (error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string()) return message->get<std::string>();
        return engine::toJson(*error);
    }
    return error->is_string() ? error->get<std::string>() : engine::toJson(*error);
}

LibFacebook::LibFacebook(engine::SocialClient& client, engine::Http& http, engine::Timers& timers,
                         bool runningInSimulator)
    : client_(client), http_(http), timers_(timers), simulator_(runningInSimulator) {}

// The flag is lowered before anything is cancelled, so a completion that arrives during the
// teardown returns without doing anything. Operations handed to the social client are not
// cancelled here; the flag is all that stops their completions.
LibFacebook::~LibFacebook() {
    *alive_ = false;
    for (uint64_t id : transfers_) http_.cancel(id);
    // These timers capture a bare this and do not look at the alive flag, so cancelling them is
    // what keeps them from running on a destroyed object.
    for (auto& t : simulated_) t.cancel();
}

// ----- Refusals -----

bool LibFacebook::refuse(const std::string& message) {
    engine::log(message);
    return false;
}

// An unset token and an empty one count alike. The request path relies on this test, because
// simulatedRequest later dereferences the token without checking it.
bool LibFacebook::simulatorReady(const std::string& message) {
    if (FB_Access_Token && !FB_Access_Token->empty()) return true;
    return refuse(message);
}

// ----- The client's operations -----

void LibFacebook::login(std::vector<std::string> permissions, FacebookListener listener) {
    // Tested before pending_ is touched, so a login without an app id leaves a running operation
    // undisturbed. The listener is not called then; the log line is the only sign.
    if (FB_App_ID.empty() || FB_App_ID == kUndefined) {
        refuse("Facebook FB_App_ID not defined by caller");
        return;
    }
    // A login is never refused for a pending operation: it takes the pending record's place.
    pending_ = FacebookOperation{.path = "login", .params = engine::Json(permissions), .listener = std::move(listener)};
    if (simulator_) {
        engine::SocialEvent event{.kind = engine::SocialEvent::Kind::session, .phase = engine::SocialEvent::Phase::login};
        if (FB_Access_Token && !FB_Access_Token->empty()) {
            event.token = *FB_Access_Token;
        } else {
            // Without a preset token there is no session to give: the login fails.
            const std::string message = "Facebook functionality in the simulator requires that FB_Access_Token be set in lib_facebook";
            engine::log(message);
            // The failure is sent as an ordinary error event rather than returned early, so
            // onComplete frees pending_ and the listener hears of it as it would on a device.
            event.isError = true;
            event.response = message;
        }
        simulate(std::move(event));
        return;
    }
    client_.login(FB_App_ID, std::move(permissions), completion());
}

bool LibFacebook::request(const std::string& path, const std::string& method, const FacebookParams& params,
                          FacebookListener listener) {
    // The checks come before pending_ is set, so a refusal changes no state. False means that the
    // listener will never be called; true means that the operation was started and its outcome
    // comes through the listener.
    if (pending_) {
        return refuse("Error processing Facebook request: " + method + " " + path +
                      ", a previous request is still being processed");
    }
    if (!loggedIn_) {
        engine::log("Facebook request " + method + " " + path + " not sent, not currently logged in");
        return false;
    }
    if (simulator_ &&
        !simulatorReady("Facebook functionality in the simulator requires that FB_Access_Token be set in lib_facebook")) {
        return false;
    }
    // The record must be in place before the operation starts, because onComplete finds the
    // listener only through pending_.
    pending_ = FacebookOperation{.path = path, .method = method, .params = paramsObject(params), .listener = std::move(listener)};
    if (simulator_) {
        simulatedRequest(path, method, params);
    } else {
        client_.request(path, method, params, completion());
    }
    return true;
}

bool LibFacebook::showDialog(const std::string& type, const FacebookParams& params, FacebookListener listener) {
    if (pending_) return refuse("Error processing Facebook show dialog, a previous request is still being processed");
    if (!loggedIn_) return refuse("Error processing Facebook show dialog, not currently logged in");
    if (simulator_) return refuse("Facebook showDialog not supported in simulator");
    pending_ = FacebookOperation{.path = "showdialog", .dialogType = type, .params = paramsObject(params),
                                 .listener = std::move(listener)};
    client_.showDialog(type, params, completion());
    return true;
}

bool LibFacebook::logout(FacebookListener listener) {
    if (pending_) return refuse("Error processing Facebook logout, a previous request is still being processed");
    if (!loggedIn_) return refuse("Error processing Facebook logout, not currently logged in");
    pending_ = FacebookOperation{.path = "logout", .params = engine::Json::object(), .listener = std::move(listener)};
    if (simulator_) {
        // loggedIn_ stays true until the timer delivers this event; meanwhile the pending record
        // makes request and showDialog refuse.
        simulate({.kind = engine::SocialEvent::Kind::session, .phase = engine::SocialEvent::Phase::logout});
    } else {
        client_.logout(completion());
    }
    return true;
}

// Makes the listener given to the social client, which may outlive this object. The weak pointer
// fails to lock once alive_ is destroyed, and the flag behind it covers the time in which the
// destructor is still running. Both are tested before this is used.
engine::SocialClient::Listener LibFacebook::completion() {
    return [this, alive = std::weak_ptr<bool>(alive_)](const engine::SocialEvent& event) {
        const auto a = alive.lock();
        if (a && *a) onComplete(event);
    };
}

void LibFacebook::simulate(engine::SocialEvent event) {
    // "At once" still means from the next frame: a listener never runs inside its own call.
    std::erase_if(simulated_, [](const engine::TimerHandle& h) { return !h.active(); });
    simulated_.push_back(timers_.after(0, [this, event = std::move(event)] { onComplete(event); }));
}

// Does with a plain HTTP call what the social client does on a device. The parameters and the
// preset token go into the query string, for POST as well. One leading slash is dropped, so
// "/me/scores" and "me/scores" give the same address, and a path that already has a "?" is
// continued with "&". A method other than "POST" is sent as GET. The caller must have checked that
// the token is set.
void LibFacebook::simulatedRequest(const std::string& path, const std::string& method, const FacebookParams& params) {
    FacebookParams all = params;
    all.emplace_back("access_token", *FB_Access_Token);
    std::string url = hosts.graphApiUrl + "/" + (path.empty() || path.front() != '/' ? path : path.substr(1));
    url += (url.find('?') == std::string::npos ? "?" : "&") + engine::formEncode(all);
    send({.method = method == "POST" ? "POST" : "GET", .url = std::move(url), .maxBodyBytes = kMaxGraphAnswerBytes},
         [this](const engine::HttpResponse& r) {
        // The transport's own error text may quote the address and its token: leave it out.
        onComplete({.kind = engine::SocialEvent::Kind::request,
                    .isError = r.isError,
                    .response = r.isError ? std::string() : r.body,
                    .status = r.status});
    });
}

// ----- The completion -----

void LibFacebook::onComplete(const engine::SocialEvent& source) {
    // The raw source is kept apart from the event built here: the tests below ask source.isError
    // whether the call itself failed, while event.isError may also be raised by what the answer
    // says.
    FacebookEvent event{.type = source.kind,
                        .phase = engine::SocialEvent::phaseName(source.phase),
                        .token = source.token,
                        .expiration = source.expiration,
                        .isError = source.isError,
                        .didComplete = source.didComplete};
    // Learnt before the debug lines below are written, so that redact can cover a token that
    // arrives with this very event.
    if (!source.token.empty()) addSecret(source.token);
    if (source.isError) {
        // A failed call is given the shape of a Graph error, so errorMessage() reads both kinds
        // alike. The text "timeout" becomes
        // {"error":{"message":"timeout","type":"CallError","code":-1}}. An empty text becomes
        // "Unknown Error", while response_raw stays empty.
        const std::string message = source.response.empty() ? std::string("Unknown Error") : source.response;
        event.response_raw = source.response;
        event.response = engine::Json{{"error", {{"message", message}, {"type", "CallError"}, {"code", -1}}}};
    } else if (!source.response.empty()) {
        event.response_raw = source.response;
        // The answer starts out as a JSON string and is replaced only when it begins with "{" and
        // parses. The body true therefore reaches the listener as the text "true", and a broken
        // object as its raw text.
        event.response = source.response;
        if (source.response.front() == '{') {
            if (auto decoded = engine::parseJson(source.response)) {
                event.response = std::move(*decoded);
                // A call can succeed and still carry an error object in its body; the listener
                // then sees isError set, just as for a failed call.
                if (event.response.is_object() && event.response.contains("error")) event.isError = true;
            }
        }
    }
    // Done before the listener runs, so a login listener can send a request straight away. It also
    // comes before the test of pending_, so a session event that belongs to no operation still
    // updates the state. Other phases leave it as it is.
    if (!source.isError && source.kind == engine::SocialEvent::Kind::session) {
        if (source.phase == engine::SocialEvent::Phase::login) loggedIn_ = true;
        if (source.phase == engine::SocialEvent::Phase::logout) loggedIn_ = false;
    }
    if (isDebug) {
        engine::Json seen{{"type", event.typeName()},
                          {"phase", event.phase},
                          {"token", event.token},
                          {"expiration", event.expiration},
                          {"isError", event.isError},
                          {"response", event.response},
                          {"didComplete", event.didComplete}};
        // With nothing pending the operation is logged as null.
        const engine::Json op = pending_ ? describe(*pending_) : engine::Json(nullptr);
        engine::log(engine::redact("Facebook pending request: " + engine::toJson(op), secrets()));
        engine::log(engine::redact("Facebook event: " + engine::toJson(seen), secrets()));
    }
    if (!pending_) {
        engine::log("Facebook request completed, but no pending request state was available");
        return;
    }
    // The record moves into the event and pending_ is freed before the listener is called;
    // otherwise a request made from inside the listener would be refused as still being processed.
    event.request = std::move(*pending_);
    pending_.reset();
    // A copy: the listener may start the next operation, which replaces nothing of this one.
    FacebookListener listener = event.request.listener;
    if (listener) listener(event);
}

// ----- The game's requests -----

void LibFacebook::loginForPublishing(FacebookListener listener) { login({kPublishPermission}, std::move(listener)); }

// Needs a logged-in session and no pending operation, as request checks both; the false it then
// returns is passed on. The score travels as decimal text: 1200 is sent as "1200".
bool LibFacebook::postScore(int64_t score, FacebookListener listener) {
    return request("me/scores", "POST", {{"score", std::to_string(score)}}, std::move(listener));
}

FacebookParams LibFacebook::storyParams(const std::string& title, const std::string& text) const {
    return {{"app_id", FB_App_ID},
            {"link", applicationPageUrl()},
            {"name", title},
            {"picture", hosts.gameIconUrl},
            {"description", text}};
}

bool LibFacebook::shareStory(const std::string& title, const std::string& text, FacebookListener listener) {
    return showDialog("feed", storyParams(title, text), std::move(listener));
}

bool LibFacebook::inviteFriends(const std::string& message, FacebookListener listener) {
    return showDialog("apprequests", {{"message", message}}, std::move(listener));
}

// The values go through formEncode, so a token containing "&" or "=" cannot break up the query.
std::string LibFacebook::tokenExchangeUrl(const std::string& shortLivedToken) const {
    return hosts.graphApiUrl + "/oauth/access_token?" +
           engine::formEncode({{"client_id", FB_App_ID},
                               {"client_secret", FB_Secret_ID},
                               {"grant_type", "fb_exchange_token"},
                               {"fb_exchange_token", shortLivedToken}});
}

// Needs neither a login nor a free pending_. The answer goes to done as it came, errors included;
// no token is taken from it or stored here.
void LibFacebook::exchangeToken(const std::string& shortLivedToken,
                                std::function<void(const engine::HttpResponse&)> done) {
    send({.method = "GET", .url = tokenExchangeUrl(shortLivedToken), .maxBodyBytes = kMaxTokenAnswerBytes},
         std::move(done));
}

// The page id is encoded before it is placed between the quotes of the prepared query, so the
// characters of the id cannot end the address parameter early.
std::string LibFacebook::pageFanCheckUrl(const std::string& pageId, const std::string& token) const {
    return hosts.graphApiUrl + "/fql?q=" + kFanCheckStart + engine::percentEncode(pageId) + kFanCheckEnd +
           "&access_token=" + engine::percentEncode(token);
}

void LibFacebook::checkPageFan(const std::string& pageId, const std::string& token, std::function<void(bool)> done) {
    send({.method = "GET", .url = pageFanCheckUrl(pageId, token), .maxBodyBytes = kMaxGraphAnswerBytes},
         [pageId, done = std::move(done)](const engine::HttpResponse& r) {
        // An error answer may quote the query, page id and all: only a successful answer that
        // names the page counts as a like.
        const bool answered = !r.isError && r.status >= 200 && r.status < 300;
        // The empty id has to be excluded by name: find("") succeeds at position 0 in any body and
        // would count as a like. For a page id of 42, status 200 with {"data":[]} gives false, and
        // a 400 answer quoting 42 gives false as well.
        const bool liked = answered && !pageId.empty() && r.body.find(pageId) != std::string::npos;
        if (done) done(liked);
    });
}

// Only builds the address and sends nothing. For the user id 42 at 100 by 100 it ends in
// "/42/picture?width=100&height=100".
std::string LibFacebook::pictureUrl(const std::string& fbuid, int width, int height) const {
    return hosts.graphPictureUrl + "/" + engine::percentEncode(fbuid) + "/picture?width=" + std::to_string(width) +
           "&height=" + std::to_string(height);
}

std::string LibFacebook::pageUrl(const std::string& pageId) const {
    return hosts.mobileSiteUrl + "/" + engine::percentEncode(pageId);
}

std::string LibFacebook::applicationPageUrl() const {
    return hosts.webSiteUrl + "/apps/application.php?id=" + engine::percentEncode(FB_App_ID);
}

// Starts a transfer that the destructor can cancel. The transfer's id is known only when
// http_.send returns, but the callback needs it to remove its own entry, so both share a holder
// that is filled in afterwards. The weak alive_ pointer guards this in the same way as in
// completion().
void LibFacebook::send(engine::HttpRequest request, std::function<void(const engine::HttpResponse&)> done) {
    auto id = std::make_shared<uint64_t>(0);
    *id = http_.send(std::move(request),
                     [this, id, done = std::move(done), alive = std::weak_ptr<bool>(alive_)](const engine::HttpResponse& r) {
                         const auto a = alive.lock();
                         if (!a || !*a) return;
                         // Struck off before done runs, so transfers_ already leaves out this
                         // finished transfer if done starts another.
                         std::erase(transfers_, *id);
                         if (done) done(r);
                     });
    transfers_.push_back(*id);
}

// Put together afresh on each call, so the current secret and preset token are covered even if
// they were assigned after construction. Empty values are left out, since they name nothing to
// hide.
std::vector<std::string> LibFacebook::secrets() const {
    std::vector<std::string> out = learntSecrets_;
    if (!FB_Secret_ID.empty()) out.push_back(FB_Secret_ID);
    if (FB_Access_Token && !FB_Access_Token->empty()) out.push_back(*FB_Access_Token);
    return out;
}

// Tokens learnt from events are kept even after a logout, as a later log line may still quote one.
// The duplicate test keeps the list from growing when the same token comes with event after event.
void LibFacebook::addSecret(const std::string& secret) {
    if (secret.empty() || std::find(learntSecrets_.begin(), learntSecrets_.end(), secret) != learntSecrets_.end()) {
        return;
    }
    learntSecrets_.push_back(secret);
}

}  // namespace game
