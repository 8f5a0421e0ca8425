#pragma once
// The phone's social network client, as the desktop provides it: login with permissions,
// Graph requests sent over HTTP(S) to the Graph host with the session's access token, the
// feed and request dialogs drawn by the engine as a modal panel over everything, and logout.
//
// How a login goes is the device profile's choice (services.social, see docs/social.md):
//
//   - in the system browser (the default of a windowed run): the social network's login page
//     opens with a loopback redirect to a port this client listens on for that one answer;
//   - as a test player ("player": "<id>", for headless runs and tests): the network's
//     non-interactive login, over the same network, without a browser;
//   - scripted ("login": ["error", "success"], the default of a headless run), for tests of
//     every outcome: "accessToken", "tokenLifetime" say what a success hands out.
//
// Post and Send of the dialogs go to the network (me/feed, me/apprequests); the ids and the
// failures the game sees are the network's. "dialogs": "complete" and the like answer a
// dialog at once, without a panel, as if the player had tapped.
//
// Every answer arrives as one SocialEvent through the listener of the call, on the app's
// thread, from a later frame (a timer or the HTTP poll), never from inside the call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/timers.hpp"
#include "engine/display/geometry.hpp"
#include "engine/net/http.hpp"
#include "engine/system/json.hpp"

namespace engine {

class Clock;
class Group;
class Random;
class Resources;
class PlatformActions;
class RedirectListener;
class Stage;
struct DeviceProfile;

/// One answer of the client.
struct SocialEvent {
    enum class Kind { session, request, dialog };
    /// For session events: what happened to the session.
    enum class Phase { none, login, loginFailed, loginCancelled, logout };

    Kind kind = Kind::session;
    Phase phase = Phase::none;
    /// Session events of a login: the access token (a secret) and its expiry in seconds since
    /// the Unix epoch by the device's wall clock.
    std::string token;
    int64_t expiration = 0;
    bool isError = false;
    /// The body text: the Graph answer of a request, the message of an error, the result of a
    /// completed dialog ("post_id=..." or "request=...").
    std::string response;
    /// The HTTP status of a request's answer (0 when none arrived).
    long status = 0;
    /// Dialogs: the player went through with it (Post or Send) rather than cancelling.
    bool didComplete = false;

    /// "session", "request" or "dialog".
    static const char* kindName(Kind kind);
    /// "login", "loginFailed", "loginCancelled", "logout" (or "" for none).
    static const char* phaseName(Phase phase);
};

/// A dialog as the client showed it (for tests and headless runs).
struct SocialDialogRecord {
    std::string type;
    std::vector<std::pair<std::string, std::string>> params;
    /// The texts the panel showed, top to bottom.
    std::vector<std::string> texts;
};

class SocialClient {
public:
    using Listener = std::function<void(const SocialEvent&)>;
    using Params = std::vector<std::pair<std::string, std::string>>;

    /// How a login turns out.
    enum class LoginOutcome {
        success,    ///< phase login with a token
        error,      ///< phase login with the error flag (the service could not be reached)
        failed,     ///< phase loginFailed
        cancelled,  ///< phase loginCancelled (the player backed out)
    };
    /// How a dialog is answered: by the player's tap, or at once as the profile says.
    enum class DialogAnswer { player, complete, cancel, error };
    /// How logins are made.
    enum class LoginMode { scripted, browser, testPlayer };

    /// A short-lived token lasts this long unless the profile says otherwise (seconds).
    static constexpr int64_t kDefaultTokenLifetime = 7200;
    static constexpr int kTokenLength = 64;
    /// A browser login that gets no answer in this time is cancelled (ms).
    static constexpr int64_t kDefaultLoginTimeoutMs = 180000;
    /// The path of the loopback address the login page returns to.
    static constexpr const char* kRedirectPath = "/login";
    /// The largest Graph answer taken (bytes): a page of friends is well under 100 KB.
    static constexpr size_t kMaxGraphAnswerBytes = 1u << 20;
    /// A login's answer is one token and its lifetime, well under a kilobyte.
    static constexpr size_t kMaxTokenAnswerBytes = 16u << 10;

    /// Reads the profile's services.social settings (a value it cannot use is logged and the
    /// default taken). Every reference must outlive the client. Browser logins open the login
    /// page through `actions`; without a profile's choice, logins are made in the browser
    /// when `actions` launches programs (a windowed run) and scripted otherwise. The dialog
    /// panel goes into `stage`'s system layer, dimming `visible` (the visible screen in
    /// content units).
    SocialClient(const DeviceProfile& device, Clock& clock, Timers& timers, Random& random,
                 Http& http, Stage& stage, Resources& res, PlatformActions& actions, Bounds visible);
    /// Requests in flight are abandoned and answers still due never arrive.
    ~SocialClient();
    SocialClient(const SocialClient&) = delete;
    SocialClient& operator=(const SocialClient&) = delete;

    /// Where Graph requests go: "scheme://host[:port]" without a trailing slash.
    void setGraphUrl(std::string url) { graphUrl_ = std::move(url); }
    const std::string& graphUrl() const { return graphUrl_; }
    /// The network's web site, where the login page and the test players' login are:
    /// "scheme://host[:port]" without a trailing slash.
    void setLoginUrl(std::string url) { loginUrl_ = std::move(url); }
    const std::string& loginUrl() const { return loginUrl_; }
    LoginMode loginMode() const { return loginMode_; }
    /// The port a browser login waits on for its answer (0 when none waits).
    int redirectPort() const;

    /// Logs in to the application `appId` asking for `permissions`; `done` gets a session
    /// event: phase login with the token, phase login with the error flag (the network could
    /// not be reached), loginFailed (refused, a wrong or malformed answer) or loginCancelled
    /// (the player cancelled, or no answer came in time). A login while logged in renews the
    /// session (a new token); a login while a browser login waits abandons that one (its
    /// listener never runs).
    void login(const std::string& appId, std::vector<std::string> permissions, Listener done);
    /// Sends `method` ("GET" or "POST") to the Graph path `path` with `params` and the
    /// session's access token (GET: in the query; POST: as a form body). `done` gets a
    /// request event: the error flag for a transport failure or an HTTP status of 400 and
    /// above, and the body. Without a session it answers an error at once (next frame).
    void request(const std::string& path, const std::string& method, const Params& params,
                 Listener done);
    /// Shows the dialog `type`: "feed" (the story's name, description and link, with Post and
    /// Cancel) or "apprequests" (the message, with Send and Cancel). Post and Send send the
    /// story to me/feed or the request to me/apprequests; `done` gets a dialog event once the
    /// network answered ("post_id=<id>" or "request=<id>&to[0]=<id>..." with didComplete; the
    /// error flag and the network's answer when it refused, or a fixed text when it could not
    /// be reached), or at once on Cancel. Another type, or no session, answers an error. A
    /// dialog asked for while one is up waits behind it.
    void showDialog(const std::string& type, const Params& params, Listener done);
    /// Ends the session; `done` gets a session event in the logout phase.
    void logout(Listener done);

    bool loggedIn() const { return !token_.empty(); }
    /// The session's access token (empty without a session). A secret: never log it.
    const std::string& accessToken() const { return token_; }
    const std::vector<std::string>& permissions() const { return permissions_; }

    /// True while a dialog is up.
    bool dialogShowing() const { return panel_ != nullptr; }
    /// Answers the dialog up as Post/Send (true) or Cancel (false), as a tap would.
    void answerDialog(bool complete);
    /// The back key: cancels the dialog up; answers whether there was one.
    bool back();

    /// How many logins were asked for, and every dialog shown, in order.
    int loginCount() const { return logins_; }
    const std::vector<SocialDialogRecord>& dialogHistory() const { return dialogs_; }

private:
    struct PendingDialog {
        std::string type;
        Params params;
        Listener done;
    };
    struct BrowserLogin;
    void readSettings(const Json& services);
    LoginOutcome nextLoginOutcome();
    void scriptedLogin(const std::string& appId, std::vector<std::string> permissions, Listener done);
    void browserLogin(const std::string& appId, std::vector<std::string> permissions, Listener done);
    void pollBrowserLogin();
    // Ends the browser login: closes its port, then answers `event` from the next frame.
    void endBrowserLogin(SocialEvent event);
    void testPlayerLogin(const std::string& appId, std::vector<std::string> permissions, Listener done);
    // A session event of a successful login with `token` lasting `lifetime` seconds.
    SocialEvent startSession(std::string token, int64_t lifetime, std::vector<std::string> permissions);
    // Sends a completed dialog to the network; `done` gets its answer.
    void sendDialog(const std::string& type, const Params& params, Listener done);
    // Sends `req` and hands the answer to `handle` while the client lives.
    void send(HttpRequest req, std::function<void(const HttpResponse&)> handle);
    std::string freshToken();
    // Hands `event` to `done` from the next frame (a timer), unless the client has gone.
    void deliverLater(Listener done, SocialEvent event);
    void buildPanel();
    void finishDialog(bool complete);

    Clock& clock_;
    Timers& timers_;
    Random& random_;
    Http& http_;
    Stage& stage_;
    Resources& res_;
    PlatformActions& actions_;
    Bounds visible_;

    std::string graphUrl_;
    std::string loginUrl_;
    LoginMode loginMode_ = LoginMode::scripted;
    std::string testPlayer_;
    int64_t loginTimeoutMs_ = kDefaultLoginTimeoutMs;
    std::unique_ptr<BrowserLogin> browser_;
    std::vector<LoginOutcome> loginOutcomes_{LoginOutcome::success};
    std::string presetToken_;
    int64_t tokenLifetime_ = kDefaultTokenLifetime;
    DialogAnswer dialogAnswer_ = DialogAnswer::player;

    std::string token_;
    int64_t expiration_ = 0;
    std::vector<std::string> permissions_;
    int logins_ = 0;
    std::vector<uint64_t> transfers_;
    std::vector<TimerHandle> deliveries_;
    std::vector<PendingDialog> dialogQueue_;
    std::vector<SocialDialogRecord> dialogs_;
    Group* panel_ = nullptr;
    // Lets late HTTP answers find out that the client has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
