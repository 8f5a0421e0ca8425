// The build settings: every identifier has the form its service expects, each edition and
// platform gets its own values, and a broken settings file is named precisely.
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// If the file can't be opened, this returns empty text rather than failing here; settingsFile()
// then throws when it parses that text.
std::string settingsFileText() {
    // The file this build embedded (game/config/settings.json unless a build names another).
    std::ifstream in(std::filesystem::path(QUILLOW_BUILD_SETTINGS_PATH));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsed once, on first use, and shared by the tests. A test that wants to change the settings
// must copy the object first. Through this const reference operator[] can't add a member, so every
// name looked up must already be in the file.
const nlohmann::json& settingsFile() {
    static const nlohmann::json file = nlohmann::json::parse(settingsFileText());
    return file;
}

// regex_match must consume the whole value, so the patterns need no ^ or $, and one extra
// character at either end fails the check.
bool matches(const std::string& value, const char* pattern) { return std::regex_match(value, std::regex(pattern)); }

// Checks an EAN-13 number by its last digit. The first twelve digits are weighted 1, 3, 1, 3 and
// so on, and the thirteenth must bring the sum up to a multiple of ten. For 4006381333931 the
// weighted sum is 89, so the check digit must be 1.
bool isEan13(const std::string& digits) {
    // This must come first: the code below indexes up to digits[12] and treats each character as a
    // decimal digit.
    if (!matches(digits, "[0-9]{13}")) return false;
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    // The outer % 10 covers a sum that is already a multiple of ten: 90 gives 10 - 0 = 10, which
    // has to become the digit 0.
    return (10 - sum % 10) % 10 == digits[12] - '0';
}

// One set of inputs for editionFor(). The name is not passed on; it only labels the test or the
// trace.
struct Target {
    const char* name;
    const char* environment;
    const char* platform;
    const char* store;
};

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
const Target kTargets[] = {
    {"Simulator", "simulator", "Linux", ""},    {"AppleIos", "device", "iPhone OS", "apple"},
    {"GoogleAndroid", "device", "Android", "google"}, {"AmazonAndroid", "device", "Android", "amazon"},
    {"AmazonIos", "device", "iPhone OS", "amazon"},   {"Nook", "device", "Android", "nook"},
    {"Samsung", "device", "Android", "samsung"},      {"Dovantic", "device", "Android", "none"},
};

game::Edition editionOf(const Target& t) { return game::editionFor(t.environment, t.platform, t.store, "1.0"); }

class SettingsForTarget : public ::testing::TestWithParam<Target> {};

TEST_P(SettingsForTarget, EveryIdentifierHasItsForm) {
    const game::Edition edition = editionOf(GetParam());
    const game::BuildSettings s = game::buildSettingsFor(edition);

    // The simulator counts as not iOS here, so it shares the eleven-digit form with Android; only
    // an iOS device has twelve digits.
    EXPECT_TRUE(matches(s.fallbackChannelId, edition.runningInIos ? "[A-Z]{10}[0-9]{12}" : "[A-Z]{10}[0-9]{11}"))
        << s.fallbackChannelId;
    EXPECT_TRUE(matches(s.fallbackFullscreenId, "[A-Z]{10}[0-9]{13}")) << s.fallbackFullscreenId;
    EXPECT_TRUE(matches(s.fallbackPublisherId, "[0-9]{6}")) << s.fallbackPublisherId;
    EXPECT_TRUE(matches(s.primaryAndroidAppId, "[0-9a-f]{24}")) << s.primaryAndroidAppId;
    EXPECT_TRUE(matches(s.primaryIosAppId, "[0-9a-f]{24}")) << s.primaryIosAppId;
    EXPECT_TRUE(matches(s.iosAppId, "[0-9]{9}")) << s.iosAppId;
    EXPECT_TRUE(isEan13(s.nookAppEan)) << s.nookAppEan;
    EXPECT_TRUE(matches(s.fbAppId, "[0-9]{15}")) << s.fbAppId;
    // No value is streamed here, so a failure shows the expression but not the secret itself. The
    // backend keys and the access token below are checked the same way.
    EXPECT_TRUE(matches(s.fbSecretId, "[0-9a-f]{32}"));
    EXPECT_TRUE(matches(s.fbCompanyId, "[0-9]{15}")) << s.fbCompanyId;
    EXPECT_TRUE(matches(s.fbGamePageId, "[0-9]{15}")) << s.fbGamePageId;
    // Both ids have the same fifteen-digit form, so the two checks above would still pass if one
    // id had been entered twice.
    EXPECT_NE(s.fbCompanyId, s.fbGamePageId);
    EXPECT_TRUE(matches(s.analyticsKey, "[A-Z0-9]{20}")) << s.analyticsKey;
    EXPECT_TRUE(matches(s.pushApplicationCode, "[A-Z0-9]{5}-[A-Z0-9]{5}")) << s.pushApplicationCode;
    EXPECT_TRUE(matches(s.backend.apiKey, "[a-z0-9]{32}"));
    EXPECT_TRUE(matches(s.backend.secretKey, "[a-z0-9]{8}"));

    // The simulator's preset token exists only there; the push project number only on Android.
    ASSERT_EQ(s.fbAccessToken.has_value(), edition.runningInSimulator);
    if (s.fbAccessToken) {
        EXPECT_TRUE(matches(*s.fbAccessToken, "[A-Za-z0-9]{164}"));
    }
    ASSERT_EQ(s.pushProjectNumber.has_value(), edition.runningInAndroid);
    if (s.pushProjectNumber) {
        EXPECT_TRUE(matches(*s.pushProjectNumber, "[0-9]{12}")) << *s.pushProjectNumber;
    }

    // Service addresses: scheme://host[:port] with an optional path, never a trailing slash,
    // so callers can append "/" + path.
    for (const std::string& url : {s.backend.baseUrl(), s.graphApiUrl, s.graphPictureUrl, s.facebookWebUrl,
                                   s.facebookMobileUrl, s.appCentreUrl, s.gameIconUrl, s.promotedGameUrl,
                                   s.pushServiceUrl}) {
        EXPECT_TRUE(matches(url, R"(https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/[A-Za-z0-9._~/-]*[A-Za-z0-9._~-])?)")) << url;
    }
    EXPECT_TRUE(s.backend.scheme == "http" || s.backend.scheme == "https");
}

INSTANTIATE_TEST_SUITE_P(Targets, SettingsForTarget, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& param) { return std::string(param.param.name); });

TEST(BuildSettings, PicksThePlatformAndEditionValues) {
    const nlohmann::json& file = settingsFile();
    // The last three fields are member names inside the settings file, not the values themselves,
    // so the table stays valid when an id or key is replaced.
    struct Expect {
        Target target;
        const char* adPlatform;
        const char* androidId;
        const char* analytics;
    };
    // Some rows mix inputs to show which one wins. The simulator row names iPhone OS and amazon
    // yet gets the "other", "android" and "default" entries, so the environment overrides both.
    // AmazonIos takes its analytics key from the platform but its Android app id from the store.
    // An unknown store falls back to the defaults.
    const Expect cases[] = {
        {{"Simulator", "simulator", "iPhone OS", "amazon"}, "other", "android", "default"},
        {{"AppleIos", "device", "iPhone OS", "apple"}, "ios", "android", "ios"},
        {{"GoogleAndroid", "device", "Android", "google"}, "other", "android", "default"},
        {{"AmazonAndroid", "device", "Android", "amazon"}, "other", "amazonAndroid", "amazon"},
        {{"AmazonIos", "device", "iPhone OS", "amazon"}, "ios", "amazonAndroid", "ios"},
        {{"Nook", "device", "Android", "nook"}, "other", "android", "nook"},
        {{"Samsung", "device", "Android", "samsung"}, "other", "android", "samsung"},
        {{"Dovantic", "device", "Android", "none"}, "other", "android", "default"},
        {{"OtherStore", "device", "Android", "elsewhere"}, "other", "android", "default"},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.target.name);
        const game::BuildSettings s = game::buildSettingsFor(editionOf(c.target));
        EXPECT_EQ(s.fallbackChannelId, file["ads"]["fallbackChannelId"][c.adPlatform]);
        EXPECT_EQ(s.fallbackFullscreenId, file["ads"]["fallbackFullscreenId"][c.adPlatform]);
        EXPECT_EQ(s.primaryAndroidAppId, file["ads"]["primaryAppIds"][c.androidId]);
        // The iOS app id has no per-edition choice: every row, Android ones included, expects the
        // same entry.
        EXPECT_EQ(s.primaryIosAppId, file["ads"]["primaryAppIds"]["ios"]);
        EXPECT_EQ(s.analyticsKey, file["analytics"][c.analytics]);
    }
    // The per-platform and per-edition values really differ, or the choices above prove nothing.
    EXPECT_NE(file["ads"]["fallbackFullscreenId"]["ios"], file["ads"]["fallbackFullscreenId"]["other"]);
    EXPECT_NE(file["ads"]["primaryAppIds"]["android"], file["ads"]["primaryAppIds"]["amazonAndroid"]);
    std::set<std::string> keys;
    for (const auto& [edition, key] : file["analytics"].items()) keys.insert(key.get<std::string>());
    // The set drops repeated keys, so two editions sharing one would lower the count. The table
    // above uses five names: default, ios, amazon, nook and samsung. Adding an edition with its
    // own key means raising this number.
    EXPECT_EQ(keys.size(), 5u);
}

TEST(BuildSettings, EmbeddedSettingsAreTheSettingsFile) {
    // The simulator is used because only it has an fbAccessToken; on a device that comparison
    // below would just match two empty optionals.
    const game::Edition edition = game::editionFor("simulator", "Linux", "", "1.0");
    const game::BuildSettingsResult fromFile = game::parseBuildSettings(settingsFileText(), edition);
    // Must stop the test on failure, since the lines below dereference the settings.
    ASSERT_TRUE(fromFile.settings) << fromFile.error;
    const game::BuildSettings embedded = game::buildSettingsFor(edition);
    EXPECT_EQ(embedded.backend.baseUrl(), fromFile.settings->backend.baseUrl());
    EXPECT_EQ(embedded.backend.apiKey, fromFile.settings->backend.apiKey);
    EXPECT_EQ(embedded.fbAccessToken, fromFile.settings->fbAccessToken);
    EXPECT_EQ(embedded.pushApplicationCode, fromFile.settings->pushApplicationCode);
}

TEST(BuildSettings, SecretsAreListedForRedaction) {
    const game::BuildSettings s = game::buildSettingsFor(game::editionFor("simulator", "Linux", "", "1.0"));
    ASSERT_TRUE(s.fbAccessToken);
    const std::vector<std::string> secrets = s.secrets();
    for (const std::string& secret : {s.backend.secretKey, s.fbSecretId, *s.fbAccessToken}) {
        EXPECT_NE(std::find(secrets.begin(), secrets.end(), secret), secrets.end());
    }
    // An Android device has no access token, so the list must shrink to two entries. An empty
    // placeholder for the absent token would make it three and fail.
    const game::BuildSettings device = game::buildSettingsFor(game::editionFor("device", "Android", "google", "1.0"));
    EXPECT_EQ(device.secrets().size(), 2u);
}

TEST(BuildSettings, BackendPortIsOptional) {
    // A copy, so the shared parsed file keeps its port for the other tests.
    nlohmann::json file = settingsFile();
    file["backend"].erase("port");
    file["backend"]["scheme"] = "https";
    file["backend"]["host"] = "api.example.test";
    const game::BuildSettingsResult r =
        game::parseBuildSettings(file.dump(), game::editionFor("device", "Android", "google", "1.0"));
    ASSERT_TRUE(r.settings) << r.error;
    // An absent port stays unset instead of being filled in from the scheme, and baseUrl() then
    // leaves out the colon as well.
    EXPECT_FALSE(r.settings->backend.port);
    EXPECT_EQ(r.settings->backend.baseUrl(), "https://api.example.test");
}

TEST(BuildSettings, BrokenFilesNameTheFault) {
    const game::Edition google = game::editionFor("device", "Android", "google", "1.0");
    // One way to damage a good file, the edition that parses it, and the exact error text
    // expected.
    struct Broken {
        const char* name;
        std::function<void(nlohmann::json&)> breakIt;
        game::Edition edition;
        std::string error;
    };
    const game::Edition amazon = game::editionFor("device", "Android", "amazon", "1.0");
    const game::Edition simulator = game::editionFor("simulator", "Linux", "", "1.0");
    // Each row makes a single change, so the error can only come from that. A number is refused
    // where text is expected, even if its digits would be right. With the whole "push" group gone
    // the message still names a member, "push.serviceUrl", so that one has to be the first read
    // from the group.
    const Broken cases[] = {
        {"missing member", [](nlohmann::json& f) { f["facebook"].erase("appId"); }, google,
         "\"facebook.appId\" is missing"},
        {"wrong type", [](nlohmann::json& f) { f["rating"]["iosAppId"] = 897359540; }, google,
         "\"rating.iosAppId\" must be text"},
        {"bad port", [](nlohmann::json& f) { f["backend"]["port"] = 70000; }, google,
         "\"backend.port\" must be a port number from 1 to 65535"},
        {"missing group", [](nlohmann::json& f) { f.erase("push"); }, google, "\"push.serviceUrl\" is missing"},
        // Members read only by some editions are only required there.
        {"edition member", [](nlohmann::json& f) { f["ads"]["primaryAppIds"].erase("amazonAndroid"); }, amazon,
         "\"ads.primaryAppIds.amazonAndroid\" is missing"},
        {"simulator member", [](nlohmann::json& f) { f["facebook"].erase("simulatorAccessToken"); }, simulator,
         "\"facebook.simulatorAccessToken\" is missing"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so faults don't pile up.
        nlohmann::json file = settingsFile();
        c.breakIt(file);
        const game::BuildSettingsResult r = game::parseBuildSettings(file.dump(), c.edition);
        EXPECT_FALSE(r.settings);
        EXPECT_EQ(r.error, c.error);
        // The same fault does not matter to an edition that does not read the member.
        if (c.edition.premiumAmazon || c.edition.runningInSimulator) {
            // Selects the last two rows by their edition. Google on Android reads neither the
            // amazonAndroid id nor the simulator token, so the same damaged file must parse for
            // it.
            EXPECT_TRUE(game::parseBuildSettings(file.dump(), google).settings);
        }
    }
    // Cut-off JSON must come back as an error result, not as an exception. Valid JSON that isn't
    // an object, such as the array below, gets the same message.
    EXPECT_EQ(game::parseBuildSettings("{\"backend\": ", google).error, "the settings are not a JSON object");
    EXPECT_EQ(game::parseBuildSettings("[1, 2]", google).error, "the settings are not a JSON object");
}

}  // namespace
