/*
 * Reads and writes the two desktop flags as a JSON object in the documents folder. load() starts
 * from the defaults and overwrites only what it can use, so it has a result for every outcome;
 * save() reports failure through its return value.
 */
#include "engine/app/desktop_settings.hpp"

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/system/files.hpp"
#include "engine/system/json.hpp"

namespace engine {

DesktopSettings DesktopSettings::load(const Files& files) {
    DesktopSettings s;
    const std::filesystem::path path = files.documentsDir() / kFileName;
    const std::optional<std::string> text = Files::read(path);
    // No text gives the defaults silently, unlike text that is not a JSON object, which is logged.
    if (!text) return s;
    const std::optional<Json> json = parseJson(*text);
    if (!json || !json->is_object()) {
        log("Desktop settings: " + path.string() + " is not a JSON object; using the defaults");
        return s;
    }
    std::vector<std::string> unusable;
    auto flag = [&](const char* key, bool& out) {
        const auto it = json->find(key);
        if (it != json->end() && it->is_boolean()) {
            out = it->get<bool>();
        } else {
            // Collected rather than logged here, so two bad keys share one line: "sound,
            // fullScreen".
            unusable.emplace_back(key);
        }
    };
    flag("sound", s.sound);
    flag("fullScreen", s.fullScreen);
    if (!unusable.empty()) {
        std::string names;
        for (const std::string& n : unusable) names += (names.empty() ? "" : ", ") + n;
        log("Desktop settings: " + path.string() + " lacks a usable " + names + "; using the default for it");
    }
    return s;
}

bool DesktopSettings::save(const Files& files) const {
    const std::filesystem::path path = files.documentsDir() / kFileName;
    // Built from scratch, so other keys in an existing file are not carried over.
    Json json = Json::object();
    json["sound"] = sound;
    json["fullScreen"] = fullScreen;
    if (files.writeAtomic(path, toJson(json) + "\n")) return true;
    log("Desktop settings: cannot write " + path.string());
    return false;
}

}  // namespace engine
