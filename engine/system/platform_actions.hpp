#pragma once
// What the game asks of the phone beyond drawing and sound: open a web address, the mail and
// SMS composers, the rate-this-app popup, vibration and keeping the screen on. In "record
// only" mode (tests, headless runs) nothing is launched; every request is recorded.

#include "engine/system/device.hpp"

#include <string>
#include <vector>

namespace engine {

/// What the game passes to the rate-this-app popup.
struct RatingPopupOptions {
    std::string iosAppId;
    std::string nookAppEan;
    std::vector<std::string> supportedAndroidStores;
};

class PlatformActions {
public:
    enum class Mode { launch, recordOnly };

    struct Mail {
        std::string to, subject, body;
        bool bodyIsHtml = false;
    };

    /// `opener` is the program that opens addresses (found on PATH), given the address as its
    /// one argument. Capabilities come from `device`.
    PlatformActions(const DeviceProfile& device, Mode mode, std::string opener = "xdg-open");
    ~PlatformActions();
    PlatformActions(const PlatformActions&) = delete;
    PlatformActions& operator=(const PlatformActions&) = delete;

    /// Opens `url` with the opener as a separate process (an argument vector, never a shell).
    /// Only http, https, mailto and sms addresses are opened. True when the opener was
    /// started (recorded, in record-only mode).
    bool openUrl(const std::string& url);

    bool canSendMail() const { return canSendMail_; }
    /// Opens the mail composer as a mailto: address with the subject and body percent-encoded.
    /// False when the device cannot send mail or the address could not be opened.
    bool composeMail(const std::string& to, const std::string& subject, const std::string& body,
                     bool bodyIsHtml = false);

    bool canSendSms() const { return canSendSms_; }
    /// Opens the SMS composer with `body` (an sms: address). False when the device cannot.
    bool composeSms(const std::string& body);

    bool ratingPopupAvailable() const { return ratingPopupAvailable_; }
    /// Shows the rate-this-app popup; true when it was shown (the device has one).
    bool showRatingPopup(const RatingPopupOptions& options);

    /// Vibrates once (on the desktop: one log line).
    void vibrate();
    /// Keeps the screen from blanking while `on` (SDL's screen saver switch when video runs).
    void keepScreenOn(bool on);
    bool screenKeptOn() const { return screenKeptOn_; }

    Mode mode() const { return mode_; }
    /// What was asked for, in order (also in launch mode).
    const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    const std::vector<Mail>& composedMails() const { return mails_; }
    const std::vector<std::string>& composedSms() const { return sms_; }
    const std::vector<RatingPopupOptions>& ratingPopups() const { return ratingPopups_; }
    int vibrations() const { return vibrations_; }

private:
    bool launch(const std::string& url);

    Mode mode_;
    std::string opener_;
    bool canSendMail_, canSendSms_, ratingPopupAvailable_;
    bool screenKeptOn_ = false;
    std::vector<std::string> openedUrls_;
    std::vector<Mail> mails_;
    std::vector<std::string> sms_;
    std::vector<RatingPopupOptions> ratingPopups_;
    int vibrations_ = 0;
};

}  // namespace engine
