#pragma once
// The desktop's own settings, which no phone has: sound on or off and full screen. The host
// keeps them in a small JSON file of their own in the documents folder
// ("desktop-settings.json"), apart from the game's files, and reads them at start-up:
//
//   {"sound": true, "fullScreen": false}
//
// A missing file gives the defaults; a file that cannot be read as such keeps the default of
// each value it lacks or has in a wrong form (with one log line), and the rest is taken.

#include <filesystem>

namespace engine {

class Files;

struct DesktopSettings {
    static constexpr const char* kFileName = "desktop-settings.json";

    bool sound = true;
    bool fullScreen = false;

    bool operator==(const DesktopSettings&) const = default;

    /// The settings in `files`' documents folder.
    static DesktopSettings load(const Files& files);
    /// Writes them there (atomically); false on failure, with a log line.
    bool save(const Files& files) const;
};

}  // namespace engine
