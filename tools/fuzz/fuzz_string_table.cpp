// Fuzz target of the string tables (assets/strings/<code>.json): the input is the table of the
// device's language. A JSON object becomes the current language with every text member as
// its text (setting placeholders filled in) and every other member left out; anything else
// is reported, is not used, and the default language stands.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/system/device.hpp"
#include "engine/system/files.hpp"
#include "engine/system/json.hpp"
#include "game/scripts/lib_i18n.hpp"
#include "tools/fuzz/fuzz_support.hpp"

namespace {

constexpr const char* kAppLink = "https://apps.example/quillow-bingo";
constexpr const char* kNoString = "NO STRING";

struct Resources {
    fuzz::ScratchDir scratch;
    engine::Files files{engine::Directories::under(scratch.path(), scratch.path() / "resource")};
    std::filesystem::path table = files.resourceDir() / "assets/strings/zz.json";
    Resources() { files.createDirectory(table.parent_path()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Resources resources;
    fuzz::Run run;
    const std::string_view text = fuzz::textOf(data, size);
    resources.files.write(resources.table, text);

    engine::DeviceProfile device;
    device.interfaceLanguage = "zz";
    game::I18n i18n(resources.files, device);
    i18n.init("assets/strings", "en", {{"<APPLINK>", kAppLink}});

    const std::optional<engine::Json> json = engine::parseJson(text);
    if (!json || !json->is_object()) {
        run.check(i18n.currentLanguageName() == "en", "an unusable table leaves the default language");
        run.check(run.log().contains("String table assets/strings/zz.json is not"),
                  "an unusable table is reported");
        run.check(i18n.getString("PLAY") == kNoString, "an unusable table has no texts");
        return 0;
    }
    run.check(i18n.currentLanguageName() == "zz", "a usable table becomes the current language");
    for (const auto& [key, value] : json->items()) {
        const std::string shown = i18n.getString(key);
        if (!value.is_string()) {
            run.check(shown == kNoString, "a member that is not a text is left out");
            continue;
        }
        const std::string& original = value.get_ref<const std::string&>();
        run.check(shown.find("<APPLINK>") == std::string::npos, "every setting placeholder is filled in");
        if (original.find("<APPLINK>") == std::string::npos) {
            run.check(shown == original, "a text without placeholders is shown as it stands");
        }
    }
    // A language code that could name a path never reaches the file system.
    run.check(i18n.getString("PLAY", "../strings/zz") == kNoString, "a code that is a path has no table");
    return 0;
}
