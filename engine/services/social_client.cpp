#include "engine/services/social_client.hpp"

#include <algorithm>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"
#include "engine/net/http.hpp"
#include "engine/net/url.hpp"
#include "engine/system/device.hpp"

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
constexpr const char* kUnreachable = "The social network could not be reached";

const char* kOutcomeNames[] = {"success", "error", "failed", "cancelled"};
const char* kDialogAnswerNames[] = {"player", "complete", "cancel", "error"};

std::string paramValue(const SocialClient::Params& params, const std::string& name) {
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return {};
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

SocialClient::SocialClient(const DeviceProfile& device, Clock& clock, Timers& timers, Random& random,
                           Http& http, Stage& stage, Resources& res, Bounds visible)
    : clock_(clock), timers_(timers), random_(random), http_(http), stage_(stage), res_(res), visible_(visible) {
    readSettings(device.services);
}

SocialClient::~SocialClient() {
    *alive_ = false;
    for (uint64_t id : transfers_) http_.cancel(id);
    for (auto& d : deliveries_) d.cancel();
    if (panel_) panel_->removeSelf();
}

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
    if (auto it = social->find("login"); it != social->end()) {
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
        } else {
            log("Social client: services.social.login must be \"success\", \"error\", \"failed\", "
                "\"cancelled\" or a list of them; logins succeed");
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

SocialClient::LoginOutcome SocialClient::nextLoginOutcome() {
    // The list is played in turn; its last entry stands for every later login.
    const size_t i = std::min(static_cast<size_t>(logins_ - 1), loginOutcomes_.size() - 1);
    return loginOutcomes_[i];
}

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
    deliveries_.push_back(timers_.after(0, [done = std::move(done), event = std::move(event)] {
        if (done) done(event);
    }));
}

void SocialClient::login(const std::string& appId, std::vector<std::string> permissions, Listener done) {
    ++logins_;
    const LoginOutcome outcome = nextLoginOutcome();
    log("Social client: login to app " + appId + " (" + kOutcomeNames[static_cast<int>(outcome)] + ")");
    SocialEvent event{.kind = SocialEvent::Kind::session};
    switch (outcome) {
        case LoginOutcome::success:
            token_ = presetToken_.empty() ? freshToken() : presetToken_;
            expiration_ = clock_.wallSeconds() + tokenLifetime_;
            permissions_ = std::move(permissions);
            event.phase = SocialEvent::Phase::login;
            event.token = token_;
            event.expiration = expiration_;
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
    url += path.empty() || path.front() != '/' ? path : path.substr(1);
    HttpRequest req{.method = method == "POST" ? "POST" : "GET"};
    if (req.method == "POST") {
        req.url = url;
        req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        req.body = formEncode(all);
    } else {
        req.url = url + (url.find('?') == std::string::npos ? "?" : "&") + formEncode(all);
    }
    auto id = std::make_shared<uint64_t>(0);
    *id = http_.send(std::move(req), [this, id, done = std::move(done), alive = std::weak_ptr<bool>(alive_)](
                                         const HttpResponse& r) {
        const auto a = alive.lock();
        if (!a || !*a) return;
        std::erase(transfers_, *id);
        SocialEvent event{.kind = SocialEvent::Kind::request, .status = r.status};
        if (r.isError) {
            // The transport's own text may quote the address, and with it the token.
            event.isError = true;
            event.response = kUnreachable;
        } else {
            event.isError = r.status >= 400;
            event.response = r.body;
        }
        if (done) done(event);
    });
    transfers_.push_back(*id);
}

void SocialClient::showDialog(const std::string& type, const Params& params, Listener done) {
    if (!loggedIn() || (type != "feed" && type != "apprequests")) {
        deliverLater(std::move(done),
                     SocialEvent{.kind = SocialEvent::Kind::dialog, .isError = true,
                                 .response = loggedIn() ? "Unknown dialog: " + type : std::string(kNoSession)});
        return;
    }
    if (dialogAnswer_ != DialogAnswer::player) {
        SocialEvent event{.kind = SocialEvent::Kind::dialog};
        if (dialogAnswer_ == DialogAnswer::error) {
            event.isError = true;
            event.response = kUnreachable;
        } else if (dialogAnswer_ == DialogAnswer::complete) {
            event.didComplete = true;
            event.response = (type == "feed" ? "post_id=" : "request=") + std::to_string(nextResultId_++);
        }
        dialogs_.push_back({type, params, {}});
        deliverLater(std::move(done), std::move(event));
        return;
    }
    dialogQueue_.push_back({type, params, std::move(done)});
    if (!panel_) buildPanel();
}

void SocialClient::logout(Listener done) {
    token_.clear();
    expiration_ = 0;
    permissions_.clear();
    deliverLater(std::move(done),
                 SocialEvent{.kind = SocialEvent::Kind::session, .phase = SocialEvent::Phase::logout});
}

void SocialClient::answerDialog(bool complete) {
    if (panel_) finishDialog(complete);
}

bool SocialClient::back() {
    if (!panel_) return false;
    finishDialog(false);
    return true;
}

void SocialClient::finishDialog(bool complete) {
    PendingDialog d = std::move(dialogQueue_.front());
    dialogQueue_.erase(dialogQueue_.begin());
    panel_->removeSelf();
    panel_ = nullptr;
    if (!dialogQueue_.empty()) buildPanel();
    SocialEvent event{.kind = SocialEvent::Kind::dialog, .didComplete = complete};
    if (complete) event.response = (d.type == "feed" ? "post_id=" : "request=") + std::to_string(nextResultId_++);
    log(std::string("Social client: ") + d.type + " dialog " + (complete ? "completed" : "cancelled"));
    // Answered from the next frame like every other answer, never from inside the tap.
    deliverLater(std::move(d.done), std::move(event));
}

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
        auto t = std::make_unique<Text>(res_, TextOptions{.text = line.text,
                                                          .font = "system",
                                                          .fontSize = line.size,
                                                          .width = kPanelWidth - 2 * kPad,
                                                          .align = TextAlign::left,
                                                          .color = line.colour});
        bodyHeight += t->height() + 8;
        texts.push_back(std::move(t));
    }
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
    addButton("Cancel", right - kPad - kButtonWidth * 1.5 - 8, kCancelColour, kCancelTextColour, false);
    addButton(feed ? "Post" : "Send", right - kPad - kButtonWidth / 2, kHeaderColour, colors::white, true);

    log("Social client: " + d.type + " dialog shown");
    dialogs_.push_back(std::move(record));
}

}  // namespace engine
