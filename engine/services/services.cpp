/*
 * Builds the platform's own services from one shared context and passes parts of that context on
 * to ad clients. Local notifications, push and analytics are created at construction, but push
 * events wait for the app's start event.
 */
#include "engine/services/services.hpp"

#include "engine/core/events.hpp"
#include "engine/system/device.hpp"

namespace engine {

// The members are built from context_, not from the parameter, which has been moved from by then.
Services::Services(Context context)
    : context_(std::move(context)),
      local_(std::make_unique<LocalNotifications>(context_.files, context_.clock, context_.timers, context_.alerts,
                                                  context_.audio, context_.events, context_.appTitle)),
      push_(std::make_unique<PushNotifications>(context_.device.services, context_.timers, context_.events)),
      analytics_(std::make_unique<AnalyticsClient>(context_.files, context_.clock)) {
    // onStart_ is the last member and so is destroyed first, before push_, which its handler uses.
    onStart_ = context_.events.on(std::string(lifecycle::eventName), [this](const Event& e) {
        if (e.type == lifecycle::start) push_->launched();
    });
}

Services::~Services() = default;

AdEnvironment Services::adEnvironment(std::string promotedUrl) const {
    return AdEnvironment{.timers = context_.timers,
                         .stage = context_.stage,
                         .resources = context_.resources,
                         .actions = context_.actions,
                         .visible = context_.visible,
                         .platformName = context_.device.platformName,
                         .services = context_.device.services,
                         .promotedUrl = std::move(promotedUrl)};
}

}  // namespace engine
