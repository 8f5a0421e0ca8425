#pragma once
// The game's wrapper around the phone's social network client. It lets one operation be
// outstanding at a time, turns every completion into one uniform event for the caller,
// decodes JSON bodies and keeps a logged-in flag. In the desktop simulator, where the phone's
// client is not available, it plays the client's part itself with a preset access token.
//
// Every social network request the game makes is built here and nowhere else: the login, the
// long-lived token exchange, the score post, the share and invite dialogs, the page fan check,
// profile pictures and page addresses.
//
// Listeners run on the app's thread from a later frame (a timer or the HTTP poll), never from
// inside the call that started the operation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/timers.hpp"
#include "engine/services/social_client.hpp"
#include "engine/system/json.hpp"

namespace engine {
class Http;
struct HttpRequest;
struct HttpResponse;
}  // namespace engine

namespace game {

struct FacebookEvent;
using FacebookListener = std::function<void(const FacebookEvent&)>;
/// Parameters of a request or dialog, name to value, in the order given.
using FacebookParams = std::vector<std::pair<std::string, std::string>>;

/// The one operation that may be outstanding.
struct FacebookOperation {
    /// The Graph path of a request; "login", "showdialog" or "logout" otherwise.
    std::string path;
    /// "GET" or "POST" for requests; empty otherwise.
    std::string method;
    /// The dialog's type ("feed", "apprequests"); empty otherwise.
    std::string dialogType;
    /// The permission list of a login (an array); the parameter map otherwise (an object).
    engine::Json params;
    FacebookListener listener;
};

/// What a listener receives: the client's event, made uniform.
struct FacebookEvent {
    using Kind = engine::SocialEvent::Kind;
    Kind type = Kind::session;
    /// Session events: "login", "logout", "loginFailed", "loginCancelled".
    std::string phase;
    /// A login's access token (a secret) and its expiry (seconds since the Unix epoch).
    std::string token;
    int64_t expiration = 0;
    bool isError = false;
    /// The body text as received.
    std::string response_raw;
    /// For a body starting with "{", the decoded object; for another non-empty body, the text;
    /// on error, {"error": {"message", "type": "CallError", "code": -1}}; null otherwise.
    engine::Json response;
    /// Dialogs: the player went through with it.
    bool didComplete = false;
    /// The operation this event ends.
    FacebookOperation request;

    /// "session", "request" or "dialog".
    std::string typeName() const { return engine::SocialEvent::kindName(type); }
    /// The error map's message, the message of a Graph error object, or empty.
    std::string errorMessage() const;
};

class LibFacebook {
public:
    static constexpr const char* kUndefined = "_UNDEFINED_";
    /// The one permission the game asks for.
    static constexpr const char* kPublishPermission = "publish_actions";
    /// The largest Graph answer taken (bytes), as the social client takes.
    static constexpr size_t kMaxGraphAnswerBytes = engine::SocialClient::kMaxGraphAnswerBytes;
    /// A token exchange answers one token and its lifetime, as a login does.
    static constexpr size_t kMaxTokenAnswerBytes = engine::SocialClient::kMaxTokenAnswerBytes;

    /// Where the social network lives: scheme://host[:port], no trailing slash.
    struct Hosts {
        std::string graphApiUrl;      ///< Graph requests and the token exchange
        std::string graphPictureUrl;  ///< profile pictures
        std::string webSiteUrl;       ///< the application page linked from shared stories
        std::string mobileSiteUrl;    ///< pages opened for the player to like
        std::string gameIconUrl;      ///< the picture of shared stories
    };

    /// `client` is the phone's client (unused in the simulator, where this module plays its
    /// part over `http`). Every reference must outlive this object.
    LibFacebook(engine::SocialClient& client, engine::Http& http, engine::Timers& timers, bool runningInSimulator);
    /// Requests in flight are abandoned; their listeners never run.
    ~LibFacebook();
    LibFacebook(const LibFacebook&) = delete;
    LibFacebook& operator=(const LibFacebook&) = delete;

    // ----- Settings, filled in by start-up -----

    /// The application id (15 digits); "_UNDEFINED_" until set.
    std::string FB_App_ID = kUndefined;
    /// The application secret; a secret, used only by the token exchange.
    std::string FB_Secret_ID;
    /// The maker's and the game's pages.
    std::string FB_Company_ID;
    std::string FB_GamePage_ID;
    /// The simulator's access token; a secret.
    std::optional<std::string> FB_Access_Token;
    /// Writes every completion with the operation it ends to the log (secrets redacted).
    bool isDebug = false;
    Hosts hosts;

    bool runningInSimulator() const { return simulator_; }

    // ----- The client -----

    bool isLoggedIn() const { return loggedIn_; }
    /// True while an operation waits for its completion.
    bool busy() const { return pending_.has_value(); }
    const std::optional<FacebookOperation>& pending() const { return pending_; }

    /// Logs in asking for `permissions`. Refused without an application id; otherwise it
    /// replaces any pending operation (whose listener then never runs).
    void login(std::vector<std::string> permissions, FacebookListener listener);
    /// A Graph request. Refused while another operation is pending; without a session nothing
    /// is sent and the listener never runs. Answers whether the request went out.
    bool request(const std::string& path, const std::string& method, const FacebookParams& params,
                 FacebookListener listener);
    /// Shows the client's dialog `type`. Refused while another operation is pending, without a
    /// session, and in the simulator. Answers whether the dialog was asked for.
    bool showDialog(const std::string& type, const FacebookParams& params, FacebookListener listener);
    /// Ends the session. Refused while another operation is pending and without a session.
    bool logout(FacebookListener listener);

    // ----- The game's requests -----

    /// The connect overlay's login: the single permission "publish_actions".
    void loginForPublishing(FacebookListener listener);
    /// Posts a new weekly best to "me/scores" (method POST, `score` as decimal text).
    bool postScore(int64_t score, FacebookListener listener);
    /// The feed dialog sharing a result: the application page, `title` and `text`, the icon.
    bool shareStory(const std::string& title, const std::string& text, FacebookListener listener);
    /// The request dialog inviting friends with `message`.
    bool inviteFriends(const std::string& message, FacebookListener listener);

    /// The parameters of a shared story (app_id, link, name, picture, description).
    FacebookParams storyParams(const std::string& title, const std::string& text) const;
    /// The address of the token exchange for `shortLivedToken`: the Graph host's
    /// "/oauth/access_token" with client_id, client_secret, grant_type and fb_exchange_token,
    /// in that order. It carries two secrets: never log it.
    std::string tokenExchangeUrl(const std::string& shortLivedToken) const;
    /// Sends the token exchange; `done` gets the transport's answer as it came.
    void exchangeToken(const std::string& shortLivedToken, std::function<void(const engine::HttpResponse&)> done);
    /// The address of the page fan check of `pageId` for the player's long-lived `token`.
    std::string pageFanCheckUrl(const std::string& pageId, const std::string& token) const;
    /// Asks whether the player likes `pageId`; `done(true)` when the answer names the page
    /// anywhere, `done(false)` for every other answer, a failed request included.
    void checkPageFan(const std::string& pageId, const std::string& token, std::function<void(bool liked)> done);
    /// A profile picture of `fbuid` at `width` x `height` pixels.
    std::string pictureUrl(const std::string& fbuid, int width, int height) const;
    /// The mobile site's page of `pageId` (FB_GamePage_ID or FB_Company_ID).
    std::string pageUrl(const std::string& pageId) const;
    /// The web site's application page of FB_App_ID (the link of shared stories).
    std::string applicationPageUrl() const;

    /// Every secret this module knows (the app secret, the simulator's token, every token a
    /// login answered), for engine::redact of any line that might carry one.
    std::vector<std::string> secrets() const;
    /// Adds a secret learnt elsewhere (the long-lived token) to those redacted by debug lines.
    void addSecret(const std::string& secret);

    /// The completion every event goes through, from the client or simulated.
    void onComplete(const engine::SocialEvent& event);

private:
    bool refuse(const std::string& message);
    bool simulatorReady(const std::string& message);
    void simulate(engine::SocialEvent event);
    void simulatedRequest(const std::string& path, const std::string& method, const FacebookParams& params);
    // A request to the social network outside the client (the simulator's requests, token
    // exchange, fan check): cancelled if this module goes first, `done` runs only while it lives.
    void send(engine::HttpRequest request, std::function<void(const engine::HttpResponse&)> done);
    engine::SocialClient::Listener completion();

    engine::SocialClient& client_;
    engine::Http& http_;
    engine::Timers& timers_;
    bool simulator_;
    bool loggedIn_ = false;
    std::optional<FacebookOperation> pending_;
    std::vector<std::string> learntSecrets_;
    std::vector<uint64_t> transfers_;
    std::vector<engine::TimerHandle> simulated_;
    // Lets late answers of the client and the transport find out that this module has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
