/*
 * Sends the rating request through a recording platform layer, once on a device with the rating
 * popup and once on a device without it. The capability in the device profile decides which path
 * rate() takes, the recorded popups show what was asked for, and the captured log shows what was
 * reported.
 */
#include "game/scripts/lib_rate.hpp"

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/system/platform_actions.hpp"

namespace {

engine::DeviceProfile deviceWithPopup(bool available) {
    engine::DeviceProfile d = engine::defaultDeviceProfile();
    d.capabilities.ratingPopupAvailable = available;
    return d;
}

}  // namespace

TEST(LibRate, ShowsThePopupWithTheStoreIdsAndLogsItsAnswer) {
    engine::DeviceProfile device = deviceWithPopup(true);
    engine::PlatformActions actions(device, engine::PlatformActions::Mode::recordOnly);
    game::LibRate rate(actions, {.iosAppId = "897359540", .nookAppEan = "7379781669120", .targetStore = "amazon"});
    // The capture is made before rate() is called, so that the lines logged during the call fall
    // inside it.
    engine::LogCapture log;
    EXPECT_TRUE(rate.rate());
    ASSERT_EQ(actions.ratingPopups().size(), 1u);
    const engine::RatingPopupOptions& o = actions.ratingPopups()[0];
    EXPECT_EQ(o.iosAppId, "897359540");
    EXPECT_EQ(o.nookAppEan, "7379781669120");
    EXPECT_EQ(o.supportedAndroidStores, std::vector<std::string>{"amazon"});
    EXPECT_TRUE(log.contains("iOSAppId=897359540"));
    EXPECT_TRUE(log.contains("supportedAndroidStores=amazon"));
    EXPECT_TRUE(log.contains("result: true"));
}

TEST(LibRate, WithoutAPopupAnswersFalseAndShowsNothing) {
    engine::DeviceProfile device = deviceWithPopup(false);
    engine::PlatformActions actions(device, engine::PlatformActions::Mode::recordOnly);
    game::LibRate rate(actions, {.iosAppId = "897359540", .nookAppEan = "7379781669120", .targetStore = ""});
    engine::LogCapture log;
    EXPECT_FALSE(rate.rate());
    EXPECT_TRUE(actions.ratingPopups().empty());
    EXPECT_TRUE(log.contains("Could not show popup"));
    // A result line belongs to the path that showed a popup, so its absence tells the two paths
    // apart.
    EXPECT_FALSE(log.contains("result:"));
}
