/*
 * Runs banners, full-screen ads and ad links from load to last report on top of the house ads.
 * Creating an ad stores it in ads_ under a rising id and sets a timer; when that load ends, the
 * session and house_ decide whether the listener hears of success or failure. Banners go on screen
 * straight after loading, full-screen ads wait for showFullscreen, and ad links are forgotten once
 * reported. Callbacks carry an id and look it up again, because a listener may release ads while
 * it is being called.
 */
#include "engine/services/primary_ad_client.hpp"

#include "engine/core/log.hpp"

namespace engine {

PrimaryAdClient::PrimaryAdClient(AdEnvironment env) : house_(std::move(env), "primary") {}

PrimaryAdClient::~PrimaryAdClient() {
    for (auto& [id, ad] : ads_) {
        // The timers' callbacks and the views' handlers hold this, so both must be gone before the
        // client is.
        ad.timer.cancel();
        ad.view.remove();
    }
    for (TimerHandle& t : linkOpens_) t.cancel();
}

// May come after ads were created: the session is checked when a load ends, so an ad whose delay
// is still running can be served. A second call replaces the app id.
void PrimaryAdClient::startSession(std::map<std::string, std::string> appIds) {
    const std::string& platform = house_.environment().platformName;
    auto it = appIds.find(platform);
    appId_ = it == appIds.end() ? std::string() : it->second;
    sessionStarted_ = true;
    if (appId_.empty()) {
        // As the real client does on a simulator: test ads without an app id.
        log(house_.logPrefix() + "session started without an app id for \"" + platform + "\": serving test ads");
    } else {
        log(house_.logPrefix() + "session started for \"" + platform + "\" with app id " + appId_);
    }
}

PrimaryAdClient::AdId PrimaryAdClient::add(AdKind kind, Listener listener, Bounds box) {
    AdId id = nextId_++;
    Ad& ad = ads_[id];
    ad.kind = kind;
    ad.listener = std::move(listener);
    ad.box = box;
    // Set once the ad is stored, and keyed by id because the ad may be released before the load
    // ends.
    ad.timer = house_.afterLoad([this, id, kind] {
        switch (kind) {
            case AdKind::banner: loadBanner(id); break;
            case AdKind::fullscreen: loadFullscreen(id); break;
            case AdKind::adLink: loadAdLink(id); break;
        }
    });
    return id;
}

void PrimaryAdClient::release(AdId id, AdKind kind) {
    auto it = ads_.find(id);
    // An id of another kind is ignored, so passing a banner's id to releaseFullscreen leaves the
    // banner alone.
    if (it != ads_.end() && it->second.kind == kind) drop(id);
}

void PrimaryAdClient::report(AdId id, const std::string& type, bool forget) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return;
    // A copy: the listener may release this very ad, or make new ones.
    Listener listener = it->second.listener;
    // Dropped before the call, so the listener already finds the ad gone, for instance from
    // banners().
    if (forget) drop(id);
    if (listener) listener(type);
}

void PrimaryAdClient::drop(AdId id) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return;
    it->second.timer.cancel();
    it->second.view.remove();
    ads_.erase(it);
}

// ----- Banners -----

PrimaryAdClient::AdId PrimaryAdClient::createBanner(Listener listener, double centreX, double centreY, double width,
                                                    double height) {
    // Turns centre and size into edges: centre (160, 40) with 320 x 50 gives 0, 15, 320, 65.
    return add(AdKind::banner, std::move(listener),
               Bounds{centreX - width / 2, centreY - height / 2, centreX + width / 2, centreY + height / 2});
}

bool PrimaryAdClient::receive(AdId id, AdKind kind, const std::string& what) {
    if (!sessionStarted_ || !house_.delivers(kind)) {
        log(house_.logPrefix() +
            (sessionStarted_ ? "no " + what + " to deliver" : what + " asked for before the session"));
        report(id, "adNotReceived", /*forget=*/true);
        return false;
    }
    auto it = ads_.find(id);
    if (it == ads_.end()) return false;
    // Set before the report, so a listener can call showFullscreen from inside "adReceived".
    it->second.loaded = true;
    report(id, "adReceived");
    return ads_.contains(id);  // unless released on receipt
}

void PrimaryAdClient::loadBanner(AdId id) {
    if (!receive(id, AdKind::banner, "banner")) return;
    // Needs no end check: receive returns true only after finding the id still stored.
    auto it = ads_.find(id);
    it->second.view = house_.addBanner(it->second.box, [this, id] {
        house_.openPromoted();
        report(id, "adClicked");
    });
    // Set before the report, so banners() already counts it as displayed if the listener asks.
    it->second.shown = true;
    report(id, "adDisplayed");
}

void PrimaryAdClient::releaseBanner(AdId id) { release(id, AdKind::banner); }

std::vector<PrimaryAdClient::BannerState> PrimaryAdClient::banners() const {
    std::vector<BannerState> out;
    for (const auto& [id, ad] : ads_) {
        if (ad.kind == AdKind::banner) out.push_back({id, ad.box, ad.shown && ad.view.alive()});
    }
    return out;
}

// ----- Full-screen ads -----

PrimaryAdClient::AdId PrimaryAdClient::createFullscreen(Listener listener) {
    return add(AdKind::fullscreen, std::move(listener));
}

void PrimaryAdClient::loadFullscreen(AdId id) { receive(id, AdKind::fullscreen, "full-screen ad"); }

bool PrimaryAdClient::showFullscreen(AdId id) {
    auto it = ads_.find(id);
    if (it == ads_.end() || it->second.kind != AdKind::fullscreen || !it->second.loaded || it->second.shown) {
        log(house_.logPrefix() + "full-screen ad not ready to show");
        return false;
    }
    it->second.shown = true;
    it->second.view = house_.addFullscreen(
        [this, id] {
            house_.openPromoted();
            report(id, "adClicked", /*forget=*/true);
        },
        [this, id] { report(id, "adClosed", /*forget=*/true); });
    // Posted so that the listener is not called inside showFullscreen. It takes the slot of the
    // load timer, which has fired by now, so drop cancels this report too.
    it->second.timer = house_.post([this, id] { report(id, "adDisplayed"); });
    return true;
}

void PrimaryAdClient::releaseFullscreen(AdId id) { release(id, AdKind::fullscreen); }

bool PrimaryAdClient::fullscreenShowing() const {
    for (const auto& [id, ad] : ads_) {
        if (ad.kind == AdKind::fullscreen && ad.view.alive()) return true;
    }
    return false;
}

// ----- Ad links -----

PrimaryAdClient::AdId PrimaryAdClient::createAdLink(Listener listener) {
    return add(AdKind::adLink, std::move(listener));
}

void PrimaryAdClient::loadAdLink(AdId id) {
    const bool ok = sessionStarted_ && house_.delivers(AdKind::adLink);
    if (!ok) log(house_.logPrefix() + "no ad link to deliver");
    // The link itself is kept by nobody: it only told whether links can be had.
    report(id, ok ? "adReceived" : "adNotReceived", /*forget=*/true);
}

void PrimaryAdClient::openAdLink() {
    // Timers that have fired are dropped so the list stays short over a long run.
    std::erase_if(linkOpens_, [](const TimerHandle& t) { return !t.active(); });
    // Session and delivery are checked after the delay, not at the call. No entry in ads_ and no
    // listener is involved, so a refusal shows only in the log.
    linkOpens_.push_back(house_.afterLoad([this] {
        if (!sessionStarted_ || !house_.delivers(AdKind::adLink)) {
            log(house_.logPrefix() + "no ad link to open");
            return;
        }
        ++adLinksOpened_;
        log(house_.logPrefix() + "opening the ad link");
        house_.openPromoted();
    }));
}

}  // namespace engine
