/*
 * Reads the ad settings of a device profile and puts house ads on the stage. The constructor turns
 * the profile into a load time and a set of failing kinds; afterLoad uses the first, while
 * delivers answers from the second and is left to the caller to ask. Both add functions build a
 * group in the shared ad layer and hand back a View, a non-owning handle through which the caller
 * takes the group down again.
 */
#include "engine/services/house_ads.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/display/group.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"
#include "engine/system/platform_actions.hpp"

namespace engine {

namespace {

constexpr double kCloseSize = 30;
// The close button sits in the clear corner the full-screen art leaves for it (44 x 44).
constexpr double kCloseInset = 22;

// Compares against adKindName, so reading and printing share one spelling; a new kind has to be
// added to this list as well, or a profile could not name it.
std::optional<AdKind> kindNamed(std::string_view name) {
    for (AdKind kind : {AdKind::banner, AdKind::fullscreen, AdKind::adLink}) {
        if (adKindName(kind) == name) return kind;
    }
    return std::nullopt;
}

}  // namespace

std::string_view adKindName(AdKind kind) {
    switch (kind) {
        case AdKind::banner: return "banner";
        case AdKind::fullscreen: return "fullscreen";
        case AdKind::adLink: return "adLink";
    }
    return "?";
}

// The stage may already have destroyed the object, so the pointer is used only while the life
// token holds. Both members are cleared, which makes a second call do nothing.
void HouseAds::View::remove() {
    if (alive()) object_->removeSelf();
    object_ = nullptr;
    life_.reset();
}

HouseAds::HouseAds(AdEnvironment env, std::string network) : env_(std::move(env)) {
    const bool primary = network == "primary";
    prefix_ = primary ? "Primary ad network: " : "Fallback ad network: ";
    const Json* ads = env_.services.is_object() && env_.services.contains("ads") ? &env_.services["ads"] : nullptr;
    if (ads == nullptr) return;
    if (!ads->is_object()) {
        log("Device profile: services.ads must be an object; ignored");
        return;
    }
    for (const auto& [key, value] : ads->items()) {
        if (key == "loadTimeMs") {
            // The type is tested before the value is read: 0 and 600000 pass, while -1, 600001 and
            // 400.5 leave the load time as it was.
            if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= 600000) {
                loadTimeMs_ = value.get<int>();
            } else {
                log("Device profile: services.ads.loadTimeMs must be a whole number from 0 to 600000; ignored");
            }
        } else if (key != "primary" && key != "fallback") {
            log("Device profile: services.ads." + key + " is not a setting of the ad networks; ignored");
        }
    }
    if (!ads->contains(network)) return;
    const Json& mine = (*ads)[network];
    const std::string where = "services.ads." + network;
    if (!mine.is_object()) {
        log("Device profile: " + where + " must be an object; ignored");
        return;
    }
    for (const auto& [key, value] : mine.items()) {
        if (key != "fail") {
            log("Device profile: " + where + "." + key + " is not a setting of the ad network; ignored");
            continue;
        }
        if (!value.is_array()) {
            log("Device profile: " + where + ".fail must be a list of ad kinds; ignored");
            continue;
        }
        for (const Json& entry : value) {
            std::optional<AdKind> kind = entry.is_string() ? kindNamed(entry.get<std::string>()) : std::nullopt;
            // Entries are judged one by one: for the fallback network, a list of banner and adLink
            // makes banner fail, while adLink is logged and skipped.
            if (kind && (primary || *kind != AdKind::adLink)) {
                failing_.insert(*kind);
            } else {
                log("Device profile: " + where + ".fail: " + entry.dump() + " is not an ad kind of this network; ignored");
            }
        }
    }
}

TimerHandle HouseAds::afterLoad(std::function<void()> fn) { return env_.timers.after(loadTimeMs_, std::move(fn)); }

TimerHandle HouseAds::post(std::function<void()> fn) { return env_.timers.after(0, std::move(fn)); }

// Looks the layer up by name on each use instead of keeping a pointer, so a layer that is no
// longer in the root is built again.
Group& HouseAds::layer() {
    Group& root = env_.stage.root();
    for (size_t i = 0; i < root.numChildren(); ++i) {
        if (auto* g = dynamic_cast<Group*>(root.child(i)); g != nullptr && g->name == kLayerName) {
            // Layers the game adds later would otherwise cover the ads.
            g->toFront();
            return *g;
        }
    }
    auto* g = root.add<Group>();
    g->name = kLayerName;
    return *g;
}

HouseAds::View HouseAds::keep(DisplayObject* object) {
    View v;
    v.object_ = object;
    v.life_ = object->lifeToken();
    return v;
}

HouseAds::View HouseAds::addBanner(Bounds box, std::function<void()> onTap) {
    auto* banner = layer().add<Group>();
    banner->name = kBannerName;
    auto tap = [onTap = std::move(onTap)](const TapEvent&) {
        if (onTap) onTap();
        return true;
    };
    // The box the game asks for is filled; the art keeps its shape in the middle of it, as a
    // real network's creative does on a wider strip.
    auto* fill = banner->add<Rect>(box.width(), box.height());
    fill->anchorX = fill->anchorY = 0;
    fill->x = box.xMin;
    fill->y = box.yMin;
    fill->setFillColor({0x0a, 0x33, 0x22, 255});
    fill->onTap(tap);
    // The smaller ratio makes the art fit both ways: a box of 480 by 50 gives min(1.5, 1) = 1, so
    // the art stays 320 by 50 with 80 units of fill on either side.
    const double scale = std::min(box.width() / kBannerWidth, box.height() / kBannerHeight);
    auto* art = banner->add<Image>(env_.resources, kBannerImage, kBannerWidth * scale, kBannerHeight * scale);
    art->x = (box.xMin + box.xMax) / 2;
    art->y = (box.yMin + box.yMax) / 2;
    art->onTap(tap);
    return keep(banner);
}

HouseAds::View HouseAds::addFullscreen(std::function<void()> onClick, std::function<void()> onClose) {
    auto* group = layer().add<Group>();
    group->name = kFullscreenName;
    group->blocksTouches = true;

    // Added before the art and the close button so that it lies beneath them.
    addCover(*group, env_.visible, {0, 0, 0, 255});  // the margins take no part

    auto* art = group->add<Image>(env_.resources, kFullscreenImage, 320, 480);
    art->x = 160;
    art->y = 240;
    art->onTap([onClick = std::move(onClick)](const TapEvent&) {
        if (onClick) onClick();
        return true;
    });

    auto* close = group->add<Rect>(kCloseSize, kCloseSize);
    close->name = kCloseName;
    // The button is placed by its centre, 298 across and 22 down, so its 30-unit square covers 283
    // to 313 across and 7 to 37 down, inside the clear corner.
    close->x = 320 - kCloseInset;
    close->y = kCloseInset;
    close->setFillColor({0, 0, 0, 150});
    close->onTap([onClose = std::move(onClose)](const TapEvent&) {
        if (onClose) onClose();
        return true;
    });
    auto* cross = group->add<Text>(env_.resources, TextOptions{.text = "X", .font = "system", .fontSize = 18});
    cross->x = close->x;
    cross->y = close->y;
    // The View stands for the whole group, so one remove takes cover, art, button and cross away
    // together.
    return keep(group);
}

void HouseAds::openPromoted() {
    if (env_.promotedUrl.empty()) {
        log(prefix_ + "no promoted game to open");
        return;
    }
    env_.actions.openUrl(env_.promotedUrl);
}

}  // namespace engine
