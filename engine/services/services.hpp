#pragma once
// The stand-ins for outside services that the phone platform itself provides and keeps for
// the whole run: local notifications, push notifications and the analytics service. The
// Platform owns one Services and hands it out (platform.services()). The two ad networks'
// clients are packages the game loads when it wants them (see PrimaryAdClient and
// FallbackAdClient); adEnvironment() gives what they need of the platform.

#include <memory>
#include <string>

#include "engine/core/subscription.hpp"
#include "engine/services/analytics_client.hpp"
#include "engine/services/house_ads.hpp"
#include "engine/services/local_notifications.hpp"
#include "engine/services/push_notifications.hpp"

namespace engine {

class Alerts;
class Audio;
class Clock;
class Events;
class Files;
class PlatformActions;
class Resources;
class Stage;
struct DeviceProfile;

class Services {
public:
    /// What the services use of the platform; every reference must outlive the Services.
    struct Context {
        const DeviceProfile& device;
        Files& files;
        Clock& clock;
        Timers& timers;
        Events& events;
        Alerts& alerts;
        Audio& audio;
        Stage& stage;
        Resources& resources;
        PlatformActions& actions;
        /// The visible screen in content units.
        Bounds visible;
        /// The app's name: the title of delivered notifications.
        std::string appTitle;
    };

    /// Reads the schedule of local notifications and the profile's push script; the push
    /// events are scheduled when the app's start event arrives.
    explicit Services(Context context);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    LocalNotifications& localNotifications() { return *local_; }
    PushNotifications& push() { return *push_; }
    AnalyticsClient& analytics() { return *analytics_; }

    /// What an ad network client needs of this platform, leading to `promotedUrl`.
    AdEnvironment adEnvironment(std::string promotedUrl) const;

private:
    Context context_;
    std::unique_ptr<LocalNotifications> local_;
    std::unique_ptr<PushNotifications> push_;
    std::unique_ptr<AnalyticsClient> analytics_;
    Subscription onStart_;
};

}  // namespace engine
