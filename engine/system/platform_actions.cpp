#include "engine/system/platform_actions.hpp"

#include "engine/core/log.hpp"

namespace engine {

PlatformActions::PlatformActions(const DeviceProfile& device, Mode mode, std::string opener)
    : mode_(mode),
      opener_(std::move(opener)),
      canSendMail_(device.capabilities.canSendMail),
      canSendSms_(device.capabilities.canSendSms),
      ratingPopupAvailable_(device.capabilities.ratingPopupAvailable) {}

PlatformActions::~PlatformActions() = default;

bool PlatformActions::openUrl(const std::string& url) {
    openedUrls_.push_back(url);
    return mode_ == Mode::recordOnly || launch(url);
}

bool PlatformActions::launch(const std::string&) { return false; }

bool PlatformActions::composeMail(const std::string& to, const std::string& subject, const std::string& body,
                                  bool bodyIsHtml) {
    if (!canSendMail_) return false;
    mails_.push_back({to, subject, body, bodyIsHtml});
    return true;
}

bool PlatformActions::composeSms(const std::string& body) {
    if (!canSendSms_) return false;
    sms_.push_back(body);
    return true;
}

bool PlatformActions::showRatingPopup(const RatingPopupOptions& options) {
    if (!ratingPopupAvailable_) return false;
    ratingPopups_.push_back(options);
    return true;
}

void PlatformActions::vibrate() {
    ++vibrations_;
    log("vibrate");
}

void PlatformActions::keepScreenOn(bool on) { screenKeptOn_ = on; }

}  // namespace engine
