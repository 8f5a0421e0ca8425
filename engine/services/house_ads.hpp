#pragma once
// What the two stand-in ad networks share: they serve the maker's own house ads from the asset
// tree instead of fetching ads, after a short load time, and a device profile can make either
// network fail to deliver any kind of ad. Views go into one ad layer on top of the stage's
// root, above every scene and strip the game lays there (alerts stay above it).
//
// Device profile, member "services" -> "ads" (every key optional):
//   "loadTimeMs": whole number      how long every load takes (default 400)
//   "primary":  { "fail": [...] }   kinds the primary network never delivers:
//                                   "banner", "fullscreen", "adLink"
//   "fallback": { "fail": [...] }   kinds the fallback network never delivers:
//                                   "banner", "fullscreen"
// Unknown keys and kinds are logged once, so a typo in a profile does not pass silently.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/timers.hpp"
#include "engine/display/geometry.hpp"
#include "engine/system/json.hpp"

namespace engine {

class DisplayObject;
class Group;
class PlatformActions;
class Resources;
class Stage;

/// What an ad network stand-in needs of the platform. Every reference must outlive the client.
struct AdEnvironment {
    Timers& timers;
    Stage& stage;
    Resources& resources;
    PlatformActions& actions;
    /// The visible screen in content units (a full-screen ad covers it).
    Bounds visible;
    /// The device's platform name ("Android", "iPhone OS", "Linux"): picks the session's app id.
    std::string platformName;
    /// The device profile's "services" member; the clients read its "ads" member.
    Json services = Json::object();
    /// Where a house ad leads: the promoted game's page, opened through the platform.
    std::string promotedUrl;
};

/// The kinds of ad a network can be made to fail.
enum class AdKind { banner, fullscreen, adLink };

class HouseAds {
public:
    static constexpr const char* kBannerImage = "assets/ads/houseBanner.png";
    static constexpr const char* kFullscreenImage = "assets/ads/houseFullscreen.png";
    static constexpr int kDefaultLoadTimeMs = 400;
    /// The house banner's own size in content units.
    static constexpr double kBannerWidth = 320, kBannerHeight = 50;
    /// Name of the ad layer in the stage's root, and of the views in it (for tests).
    static constexpr const char* kLayerName = "adLayer";
    static constexpr const char* kBannerName = "houseBannerAd";
    static constexpr const char* kFullscreenName = "houseFullscreenAd";
    static constexpr const char* kCloseName = "adCloseButton";

    /// A view in the ad layer. It may be destroyed by someone else (the stage going); alive()
    /// tells, and remove() is then a no-op.
    class View {
    public:
        View() = default;
        bool alive() const { return object_ != nullptr && !life_.expired(); }
        DisplayObject* object() const { return alive() ? object_ : nullptr; }
        /// Takes the view off the screen (safe from the view's own tap handler).
        void remove();

    private:
        friend class HouseAds;
        DisplayObject* object_ = nullptr;
        std::weak_ptr<void> life_;
    };

    /// `network` ("primary" or "fallback") picks the profile's failure list and prefixes
    /// the log lines.
    HouseAds(AdEnvironment env, std::string network);
    HouseAds(const HouseAds&) = delete;
    HouseAds& operator=(const HouseAds&) = delete;

    /// Milliseconds a load takes.
    int loadTimeMs() const { return loadTimeMs_; }
    /// False when the device profile makes this network fail to deliver `kind`.
    bool delivers(AdKind kind) const { return failing_.count(kind) == 0; }

    /// Runs `fn` once the load time has passed (from a timer, never within the call).
    TimerHandle afterLoad(std::function<void()> fn);
    /// Runs `fn` from the next frame's timers (how events are posted, never within a call).
    TimerHandle post(std::function<void()> fn);

    /// Puts the house banner on screen over `box` (content units): the art as large as fits,
    /// centred, on a fill of the whole box; a tap anywhere on it calls `onTap`.
    View addBanner(Bounds box, std::function<void()> onTap);
    /// Puts the full-screen house ad over the whole visible screen, touches never reaching
    /// what is beneath: its close button calls `onClose`, a tap on the ad itself `onClick`.
    View addFullscreen(std::function<void()> onClick, std::function<void()> onClose);

    /// Opens the promoted game's page through the platform's open-address call.
    void openPromoted();

    const AdEnvironment& environment() const { return env_; }
    /// "Primary ad network: " or "Fallback ad network: ", for log lines.
    const std::string& logPrefix() const { return prefix_; }

private:
    Group& layer();
    View keep(DisplayObject* object);

    AdEnvironment env_;
    std::string prefix_;
    int loadTimeMs_ = kDefaultLoadTimeMs;
    std::set<AdKind> failing_;
};

/// The name a device profile uses for `kind`: "banner", "fullscreen", "adLink".
std::string_view adKindName(AdKind kind);

}  // namespace engine
