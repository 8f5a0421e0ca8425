#pragma once
// The player's texts: every text the game shows, sends or schedules is fetched by key from the
// string table of the player's language (assets/strings/<code>.json, a JSON object of texts).
// "|" in a text is a line break; "<SCORE>", "<NAME>" and "<RANK>" are filled in by the caller.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
class Files;
struct DeviceProfile;
}  // namespace engine

namespace game {

class I18n {
public:
    using StringTable = std::unordered_map<std::string, std::string>;

    /// Tables are read through `files`, from folders inside its resource directory; `device`
    /// says which language the player uses. Both must outlive this object.
    I18n(const engine::Files& files, const engine::DeviceProfile& device);

    /// Records the folder of the tables (relative to the resource directory, "assets/strings")
    /// and picks the current language: the device's language when a usable table has exactly
    /// its code, otherwise `defaultLanguage`. `settingTexts` are placeholders whose values are
    /// build settings (an address, say); they are filled into every table as it loads.
    void init(std::filesystem::path folder, std::string defaultLanguage,
              std::vector<std::pair<std::string, std::string>> settingTexts = {});

    /// The table of `code`, loading it first when it is not loaded yet; a table loaded by this
    /// call also becomes the current language. Null when there is no usable table. A table
    /// that is not a JSON object of texts counts as missing and is reported once in the log.
    const StringTable* getLanguage(const std::string& code);

    /// The text for `key` in the current language; "NO STRING" when the table lacks it.
    std::string getString(std::string_view key);

    /// The text for `key` in the language `code`, without changing the current language.
    /// Logs "Language not supported: <code>" and answers "NO STRING" when there is no table.
    std::string getString(std::string_view key, const std::string& code);

    /// The code of the language used when a caller names none.
    const std::string& currentLanguageName() const { return currentLanguageName_; }

    /// The device's language code: on Android the locale's language, lower-cased; elsewhere
    /// the interface language, lower-cased, with each "-" made "_" ("fr-CA" becomes "fr_ca").
    static std::string deviceLanguage(const engine::DeviceProfile& device);

private:
    const StringTable* load(const std::string& code);

    const engine::Files& files_;
    const engine::DeviceProfile& device_;
    std::filesystem::path requireDirectory_;
    std::vector<std::pair<std::string, std::string>> settingTexts_;
    std::map<std::string, StringTable> languages_;
    std::set<std::string> unavailable_;  // codes whose table is missing or unusable
    std::string currentLanguageName_;
};

}  // namespace game
