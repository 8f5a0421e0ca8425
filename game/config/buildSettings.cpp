/*
 * Turns the embedded settings JSON into a BuildSettings for one Edition. buildSettingsFor passes
 * the embedded text to parseBuildSettings, which reads dotted paths through a Reader and lets the
 * edition's flags choose between alternative members. Faults don't stop the reading: the Reader
 * keeps the first one, and the parser looks at it once at the end, giving back either full
 * settings or an error. The edition must therefore be worked out before the settings are read.
 */
#include "game/config/buildSettings.hpp"

#include "engine/core/log.hpp"
#include "engine/system/json.hpp"
#include "game/config/buildSettingsData.hpp"
#include "game/config/edition.hpp"

namespace game {

namespace {

// Walks the settings tree and remembers the first fault, so a broken file gives one clear
// message instead of a cascade.
class Reader {
public:
    // Keeps a reference only, so the parsed tree must outlive the Reader; in parseBuildSettings
    // both are locals and the tree is declared first.
    explicit Reader(const engine::Json& root) : root_(root) {}

    // Answers empty text after a fault so that the caller can go on reading. An empty string in
    // the file gives the same answer without a fault, so only error() tells the two apart.
    std::string text(std::string_view path) {
        const engine::Json* value = find(path);
        if (value == nullptr) return {};
        if (!value->is_string()) {
            fail(path, "must be text");
            return {};
        }
        return value->get<std::string>();
    }

    // An absent port is no fault, but one that is present and unusable is: 0, 65536, 80.5 and "80"
    // all fail.
    std::optional<int> optionalPort(std::string_view path) {
        const engine::Json* value = find(path, /*required=*/false);
        if (value == nullptr) return std::nullopt;
        // The range is checked as long long, before the narrowing to int below, so a large number
        // can't wrap into a valid port.
        if (!value->is_number_integer() || value->get<long long>() < 1 || value->get<long long>() > 65535) {
            fail(path, "must be a port number from 1 to 65535");
            return std::nullopt;
        }
        return value->get<int>();
    }

    const std::string& error() const { return error_; }

private:
    // Walks down one member per dot. For "backend.port" the first pass takes "backend" and leaves
    // "port"; the second finds no dot, takes "port" and leaves nothing, which ends the loop. The
    // pointer returned points into the tree.
    const engine::Json* find(std::string_view path, bool required = true) {
        const engine::Json* node = &root_;
        std::string_view rest = path;
        while (!rest.empty()) {
            const size_t dot = rest.find('.');
            const std::string key(rest.substr(0, dot));
            rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
            // The object test must come first, since a path may lead through a text or number that
            // has no members. Both tests guard the lookup below, which can't add a missing key to
            // a const tree.
            if (!node->is_object() || !node->contains(key)) {
                // The message names the whole path, not just the part that was not found.
                if (required) fail(path, "is missing");
                return nullptr;
            }
            node = &(*node)[key];
        }
        return node;
    }

    void fail(std::string_view path, std::string_view problem) {
        // Empty text means no fault so far, so later faults leave the first message alone.
        if (error_.empty()) error_ = "\"" + std::string(path) + "\" " + std::string(problem);
    }

    const engine::Json& root_;
    std::string error_;
};

}  // namespace

std::string BuildSettings::Backend::baseUrl() const {
    std::string url = scheme + "://" + host;
    if (port) url += ":" + std::to_string(*port);
    return url;
}

std::vector<std::string> BuildSettings::secrets() const {
    std::vector<std::string> values;
    for (const std::string* secret : {&backend.secretKey, &fbSecretId}) {
        // Unset values are left out, so empty settings give an empty list.
        if (!secret->empty()) values.push_back(*secret);
    }
    if (fbAccessToken && !fbAccessToken->empty()) values.push_back(*fbAccessToken);
    return values;
}

std::vector<std::pair<std::string, std::string>> BuildSettings::stringPlaceholders() const {
    return {{"<APPLINK>", appCentreUrl}};
}

BuildSettingsResult parseBuildSettings(std::string_view json, const Edition& edition) {
    const std::optional<engine::Json> root = engine::parseJson(json);
    if (!root || !root->is_object()) return {std::nullopt, "the settings are not a JSON object"};

    Reader read(*root);
    BuildSettings s;
    s.backend.scheme = read.text("backend.scheme");
    s.backend.host = read.text("backend.host");
    s.backend.port = read.optionalPort("backend.port");
    s.backend.apiKey = read.text("backend.apiKey");
    s.backend.secretKey = read.text("backend.secretKey");

    // The simulator counts as "other", because editionFor leaves runningInIos false there. Only
    // the chosen member is read, so a file that lacks the other one still passes.
    const char* adPlatform = edition.runningInIos ? "ios" : "other";
    s.fallbackChannelId = read.text(std::string("ads.fallbackChannelId.") + adPlatform);
    s.fallbackFullscreenId = read.text(std::string("ads.fallbackFullscreenId.") + adPlatform);
    s.fallbackPublisherId = read.text("ads.fallbackPublisherId");
    s.primaryAndroidAppId = read.text(edition.premiumAmazon ? "ads.primaryAppIds.amazonAndroid" : "ads.primaryAppIds.android");
    s.primaryIosAppId = read.text("ads.primaryAppIds.ios");
    s.promotedGameUrl = read.text("ads.promotedGameUrl");

    s.iosAppId = read.text("rating.iosAppId");
    s.nookAppEan = read.text("rating.nookAppEan");

    s.fbAppId = read.text("facebook.appId");
    s.fbSecretId = read.text("facebook.appSecret");
    s.fbCompanyId = read.text("facebook.companyPageId");
    s.fbGamePageId = read.text("facebook.gamePageId");
    // Read under the condition, so a file for devices may omit the token; the optional then stays
    // unset, and secrets() checks for that.
    if (edition.runningInSimulator) s.fbAccessToken = read.text("facebook.simulatorAccessToken");
    s.graphApiUrl = read.text("facebook.graphApiUrl");
    s.graphPictureUrl = read.text("facebook.graphPictureUrl");
    s.facebookWebUrl = read.text("facebook.webSiteUrl");
    s.facebookMobileUrl = read.text("facebook.mobileSiteUrl");
    s.appCentreUrl = read.text("facebook.appCentreUrl");
    s.gameIconUrl = read.text("facebook.gameIconUrl");

    // The iOS key wins over the edition keys, an edition key over the default.
    const char* analytics = edition.runningInIos     ? "analytics.ios"
                            : edition.premiumAmazon  ? "analytics.amazon"
                            : edition.premiumNook    ? "analytics.nook"
                            : edition.premiumSamsung ? "analytics.samsung"
                                                     : "analytics.default";
    s.analyticsKey = read.text(analytics);

    s.pushServiceUrl = read.text("push.serviceUrl");
    s.pushApplicationCode = read.text("push.applicationCode");
    if (edition.runningInAndroid) s.pushProjectNumber = read.text("push.projectNumber");

    // This check must follow the last read. One fault discards the whole of s, so no caller gets
    // half-filled settings.
    if (!read.error().empty()) return {std::nullopt, read.error()};
    return {std::move(s), {}};
}

BuildSettings buildSettingsFor(const Edition& edition) {
    BuildSettingsResult result = parseBuildSettings(generated::kBuildSettingsJson, edition);
    if (!result.settings) {
        // The error is built from member paths and fixed phrases, not from values in the file, so
        // no key or token reaches the log through it.
        engine::log("Build settings unusable: " + result.error);
        // With every string empty and no port, baseUrl() gives "://".
        return {};
    }
    return std::move(*result.settings);
}

}  // namespace game
