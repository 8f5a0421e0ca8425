#pragma once
// The settings of the build: hosts of the outside services and the ids and keys the game
// hands to its service modules, per platform and edition. They are data (game/config/
// settings.json, embedded into the binary when it is built), so a production build replaces
// the file and not the code. Secrets among them are never logged: redact them with secrets().

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

struct Edition;

struct BuildSettings {
    /// The game's hosted backend (KumulosApi).
    struct Backend {
        std::string scheme;  ///< "https" in production; "http" for a server on this machine
        std::string host;
        std::optional<int> port;  ///< absent: the scheme's usual port
        std::string apiKey;  ///< 32 lower-case letters and digits; part of every request path
        std::string secretKey;  ///< 8 lower-case letters and digits; never sent, only its salted digest
        /// scheme://host[:port], no trailing slash.
        std::string baseUrl() const;
    } backend;

    // Ads (libAds): the fallback network's ids for this platform, both primary network ids.
    std::string fallbackChannelId;  ///< 10 capital letters + 12 digits on iOS, + 11 elsewhere
    std::string fallbackFullscreenId;  ///< 10 capital letters + 13 digits
    std::string fallbackPublisherId;  ///< 6 digits
    std::string primaryAndroidAppId;  ///< 24 lower-case hex digits; the Amazon edition's own there
    std::string primaryIosAppId;  ///< 24 lower-case hex digits
    std::string promotedGameUrl;  ///< the store page an ad link leads to

    // Rating (libRate).
    std::string iosAppId;  ///< 9 digits
    std::string nookAppEan;  ///< an EAN-13

    // The social network (libFacebook).
    std::string fbAppId;  ///< FB_App_ID, 15 digits
    std::string fbSecretId;  ///< FB_Secret_ID, 32 lower-case hex digits; secret
    std::string fbCompanyId;  ///< FB_Company_ID, the maker's page, 15 digits
    std::string fbGamePageId;  ///< FB_GamePage_ID, the game's page, 15 digits
    /// FB_Access_Token, 164 letters and digits; only in the simulator; secret.
    std::optional<std::string> fbAccessToken;
    std::string graphApiUrl;  ///< scheme://host[:port] of the Graph API (HTTPS in production)
    std::string graphPictureUrl;  ///< the same host for profile pictures (plain HTTP in production)
    std::string facebookWebUrl;  ///< the web site: its /apps/application.php?id= page is shared
    std::string facebookMobileUrl;  ///< the mobile site; "/" + page id opens a page to like
    std::string appCentreUrl;  ///< the game's page in the app centre, linked from shared scores
    std::string gameIconUrl;  ///< the game's 150 x 150 icon on the maker's web site

    // Analytics: the key of this platform and edition (iOS, Amazon, Nook, Samsung, default).
    std::string analyticsKey;  ///< 20 capital letters and digits

    // Push notifications.
    std::string pushServiceUrl;  ///< scheme://host[:port] of the push service
    std::string pushApplicationCode;  ///< five characters, "-", five characters
    std::optional<std::string> pushProjectNumber;  ///< 12 digits; only on Android

    /// Every secret value that is set, for engine::redact() of any line that might carry one.
    std::vector<std::string> secrets() const;

    /// The placeholders of the string tables whose values are settings (the app-centre
    /// address in the shared-score texts, "<APPLINK>"), for the settingTexts of I18n::init.
    std::vector<std::pair<std::string, std::string>> stringPlaceholders() const;
};

/// The outcome of reading a settings file.
struct BuildSettingsResult {
    std::optional<BuildSettings> settings;
    /// Names the member at fault, e.g. `"facebook.appId" must be text`.
    std::string error;
};

/// Reads settings JSON (the form of game/config/settings.json) and picks the values for the
/// platform and edition of `edition`. A missing member or one of the wrong type is an error.
BuildSettingsResult parseBuildSettings(std::string_view json, const Edition& edition);

/// The settings built into this binary, for `edition`. Should the embedded file be unusable
/// (a broken production file), logs one line naming the fault and answers empty settings, so
/// every service stays unreachable rather than the game stopping.
BuildSettings buildSettingsFor(const Edition& edition);

}  // namespace game
