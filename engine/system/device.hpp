#pragma once
// What the phone tells the game about itself. The desktop host reads it from a device profile
// (devices/NAME.json, chosen with --device NAME); without one it reports the simulator.

#include "engine/system/json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

/// Everything the platform reports about the device. Field names match the profile file.
struct DeviceProfile {
    /// The profile's name (its file name without ".json"; "simulator" for the default).
    std::string name = "simulator";
    /// "simulator" or "device".
    std::string environment = "simulator";
    /// "Linux", "Android", "iPhone OS", ... as the platform names itself.
    std::string platformName = "Linux";
    /// The store the build targets ("apple", "google", "amazon", "nook", "samsung", "none",
    /// ...); empty in the simulator.
    std::string targetStore;
    /// The app's version string.
    std::string appVersion;
    /// A stable identifier of this device.
    std::string deviceId;
    /// The user-interface language preference as the platform reports it ("en", "de", "fr-CA").
    std::string interfaceLanguage = "en";
    /// The locale's language and country codes ("de", "DE").
    std::string localeLanguage = "en";
    std::string localeCountry;
    /// Time zone (a TZ value such as "Europe/Berlin"); empty keeps the process's zone.
    std::string timeZone;

    /// The screen in device pixels: the window's initial size and the headless stage size.
    struct Screen {
        int width = 640;
        int height = 960;
    } screen;

    /// What the device can do.
    struct Capabilities {
        bool canSendSms = false;
        bool canSendMail = true;
        bool ratingPopupAvailable = false;
        /// A keyboard and a mouse (the desktop): the game shows its keys and the desktop
        /// settings. A profile without the field has one only in the "simulator" environment.
        bool keyboard = true;
    } capabilities;

    /// Settings read by the stand-ins of outside services (ad failures, social login outcome,
    /// push token, ...); an object, empty when the profile has none.
    Json services = Json::object();
};

/// A loaded profile, or the reason there is none.
struct DeviceProfileResult {
    std::optional<DeviceProfile> profile;
    /// Names the file and the field, e.g. `devices/x.json: field "screen.width" must be a number`.
    std::string error;
};

/// The simulator: environment "simulator", platform "Linux", no target store, the build's
/// version, a device id derived from this machine, languages from the process's locale
/// (LC_ALL, LC_MESSAGES, LANG), 640 x 960 pixels.
DeviceProfile defaultDeviceProfile();

/// Reads `devicesDir`/`name`.json. Every field is optional and defaults to
/// defaultDeviceProfile(); a field of the wrong type or value, an unknown field, a file that
/// is missing or not JSON, or a name that is not a plain file name gives an error.
DeviceProfileResult loadDeviceProfile(const std::string& name, const std::filesystem::path& devicesDir);

/// Reads a profile from JSON text; `fileLabel` starts every error message.
DeviceProfileResult parseDeviceProfile(std::string_view text, const std::string& name, const std::string& fileLabel);

}  // namespace engine
