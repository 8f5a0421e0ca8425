/*
 * Keeps one string table per language code and answers key lookups from it. A table is read from
 * its JSON file the first time its code is asked for, has the setting placeholders filled in, and
 * then stays in memory. Codes whose file is missing or unusable are remembered too, so neither
 * outcome reads the disk twice. init() has to come first, since it sets the folder and the
 * placeholders that loading depends on.
 */
#include "game/scripts/lib_i18n.hpp"

#include "engine/core/log.hpp"
#include "engine/system/device.hpp"
#include "engine/system/files.hpp"
#include "engine/system/json.hpp"

#include <algorithm>

namespace game {

namespace {

const std::string kNoString = "NO STRING";

std::string lowerCase(std::string text) {
    // Only ASCII letters change, whatever the C locale; the unsigned char parameter keeps bytes
    // above 127 from being treated as negative.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

// A language code becomes part of a file name, so only plain codes ("en", "pt_br") are looked
// up; anything else (a profile saying "../x", say) simply has no table.
bool isPlainCode(std::string_view code) {
    return !code.empty() && code.size() <= 16 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    if (placeholder.empty()) return;
    // The search resumes after the inserted value, so a value that contains its own placeholder is
    // not expanded again and the loop ends.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

I18n::I18n(const engine::Files& files, const engine::DeviceProfile& device) : files_(files), device_(device) {}

std::string I18n::deviceLanguage(const engine::DeviceProfile& device) {
    if (device.platformName == "Android") return lowerCase(device.localeLanguage);
    std::string code = lowerCase(device.interfaceLanguage);
    std::replace(code.begin(), code.end(), '-', '_');
    return code;
}

void I18n::init(std::filesystem::path folder, std::string defaultLanguage,
                std::vector<std::pair<std::string, std::string>> settingTexts) {
    // Folder and placeholders are stored before the first getLanguage() call below, because load()
    // uses both and a cached table is not filled in again.
    requireDirectory_ = std::move(folder);
    settingTexts_ = std::move(settingTexts);

    const std::string detected = deviceLanguage(device_);
    engine::log("detected language is " + detected);
    // The match is exact, with no fallback to the bare language: a device set to "fr-CA" looks for
    // fr_ca.json, and if only fr.json exists it gets the default language.
    if (getLanguage(detected) != nullptr) {
        currentLanguageName_ = detected;
        return;
    }
    // Set before loading, so the name holds even if the default has no table; lookups then answer
    // "NO STRING".
    currentLanguageName_ = defaultLanguage;
    getLanguage(defaultLanguage);
}

const I18n::StringTable* I18n::getLanguage(const std::string& code) {
    if (auto loaded = languages_.find(code); loaded != languages_.end()) return &loaded->second;
    const StringTable* table = load(code);
    if (table != nullptr) currentLanguageName_ = code;
    return table;
}

std::string I18n::getString(std::string_view key) {
    const std::string code = currentLanguageName_;
    return getString(key, code);
}

std::string I18n::getString(std::string_view key, const std::string& code) {
    const StringTable* table = nullptr;
    if (auto loaded = languages_.find(code); loaded != languages_.end()) {
        table = &loaded->second;
    } else {
        // Calls load() rather than getLanguage(), which would switch the current language.
        table = load(code);
    }
    if (table == nullptr) {
        engine::log("Language not supported: " + code);
        return kNoString;
    }
    const auto text = table->find(std::string(key));
    return text == table->end() ? kNoString : text->second;
}

const I18n::StringTable* I18n::load(const std::string& code) {
    // Codes that are not plain are turned away before a path is built, and are not added to
    // unavailable_.
    if (!isPlainCode(code) || unavailable_.count(code) != 0) return nullptr;

    const std::filesystem::path relative = requireDirectory_ / (code + ".json");
    const std::optional<std::string> bytes = files_.read(files_.resourceDir() / relative);
    if (!bytes) {
        unavailable_.insert(code);
        return nullptr;
    }
    const std::optional<engine::Json> json = engine::parseJson(*bytes);
    if (!json || !json->is_object()) {
        engine::log("String table " + relative.generic_string() + (json ? " is not a JSON object" : " is not valid JSON") +
                    " and is not used");
        unavailable_.insert(code);
        return nullptr;
    }

    StringTable table;
    int skipped = 0;
    for (const auto& [key, value] : json->items()) {
        if (!value.is_string()) {
            ++skipped;
            continue;
        }
        std::string text = value.get<std::string>();
        // Placeholders are applied in list order, so a value that contains a later placeholder has
        // that one filled in as well.
        for (const auto& [placeholder, setting] : settingTexts_) replaceAll(text, placeholder, setting);
        table.emplace(key, std::move(text));
    }
    if (skipped > 0) {
        engine::log("String table " + relative.generic_string() + ": " + std::to_string(skipped) +
                    " entries are not texts and are left out");
    }
    // Map nodes do not move when others are added, so the returned pointer stays valid as more
    // languages load.
    return &languages_.emplace(code, std::move(table)).first->second;
}

}  // namespace game
