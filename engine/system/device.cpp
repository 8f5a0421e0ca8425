/*
 * Builds the description of the device that the game sees, from two layers: defaults taken from
 * the locale variables and the machine id, then the fields of a JSON profile written over them.
 * loadDeviceProfile() checks the name and reads the file, then hands the bytes to
 * parseDeviceProfile(), which starts from defaultDeviceProfile() and lets a Reader overwrite
 * single fields. Errors travel back up as strings, where an empty one means success. The first
 * error ends the reading, and the half-changed profile is dropped with it.
 */
#include "engine/system/device.hpp"

#include "engine/system/md5.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace engine {
namespace {

struct Locale {
    std::string language = "en";
    std::string country;
};

// "de_DE.UTF-8@euro" -> {"de", "DE"}; "C", "POSIX" and empty give English without a country.
Locale parseLocale(std::string_view value) {
    Locale out;
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return out;
    std::string_view lang = value.substr(0, value.find('_'));
    // The size test keeps substr() from starting past the end when there is no '_': for "de" both
    // sizes are 2 and the country stays empty.
    std::string_view country = lang.size() < value.size() ? value.substr(lang.size() + 1) : std::string_view{};
    auto letters = [](std::string_view s) {
        if (s.empty() || s.size() > 8) return false;
        for (char c : s)
            if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        return true;
    };
    // A language that is not 1 to 8 letters gives plain English and drops the country too. A bad
    // country costs only itself: "de_419" gives "de" with no country.
    if (!letters(lang)) return out;
    out.language.clear();
    for (char c : lang) out.language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (letters(country))
        for (char c : country) out.country += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string firstSet(std::initializer_list<const char*> variables) {
    // Earlier names win, and a variable that is set but empty counts as unset.
    for (const char* name : variables)
        if (const char* v = std::getenv(name); v && *v) return v;
    return {};
}

// A stable id for this machine that does not reveal the machine id itself.
std::string machineDeviceId() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string id;
        // >> takes the first word only, so the file's final newline stays out of the hash. A
        // missing or empty file moves on to the next path.
        if (in >> id && !id.empty()) return md5Hex("quillow-bingo device " + id);
    }
    return md5Hex("quillow-bingo device");
}

// Reads the profile's fields over the defaults, naming the first bad field.
class Reader {
public:
    // Keeps references to both arguments, so they must outlive the Reader.
    Reader(const std::string& label, DeviceProfile& profile) : label_(label), p_(profile) {}
    bool keyboardGiven_ = false;

    std::string read(const Json& root) {
        if (!root.is_object()) return label_ + ": the profile must be a JSON object";
        const std::map<std::string, Field> top = {
            {"environment", [&](const Json& v, const std::string& n) {
                 // text() stores the value before it is checked, so the test below reads it from
                 // the profile. A type error in e is kept rather than replaced by the message
                 // about the two allowed words.
                 auto e = text(v, n, p_.environment);
                 if (e.empty() && p_.environment != "simulator" && p_.environment != "device")
                     return fail(n, "must be \"simulator\" or \"device\"");
                 return e;
             }},
            {"platformName", [&](const Json& v, const std::string& n) { return text(v, n, p_.platformName); }},
            {"targetStore", [&](const Json& v, const std::string& n) { return text(v, n, p_.targetStore); }},
            {"appVersion", [&](const Json& v, const std::string& n) { return text(v, n, p_.appVersion); }},
            {"deviceId", [&](const Json& v, const std::string& n) { return text(v, n, p_.deviceId); }},
            {"timeZone", [&](const Json& v, const std::string& n) { return text(v, n, p_.timeZone); }},
            {"language", [&](const Json& v, const std::string& n) {
                 return object(v, n, {{"interface", [&](const Json& x, const std::string& m) { return text(x, m, p_.interfaceLanguage); }},
                                      {"locale", [&](const Json& x, const std::string& m) { return text(x, m, p_.localeLanguage); }},
                                      {"country", [&](const Json& x, const std::string& m) { return text(x, m, p_.localeCountry); }}});
             }},
            {"screen", [&](const Json& v, const std::string& n) {
                 return object(v, n, {{"width", [&](const Json& x, const std::string& m) { return pixels(x, m, p_.screen.width); }},
                                      {"height", [&](const Json& x, const std::string& m) { return pixels(x, m, p_.screen.height); }}});
             }},
            {"capabilities", [&](const Json& v, const std::string& n) {
                 return object(v, n, {{"canSendSms", [&](const Json& x, const std::string& m) { return flag(x, m, p_.capabilities.canSendSms); }},
                                      {"canSendMail", [&](const Json& x, const std::string& m) { return flag(x, m, p_.capabilities.canSendMail); }},
                                      {"ratingPopupAvailable", [&](const Json& x, const std::string& m) { return flag(x, m, p_.capabilities.ratingPopupAvailable); }},
                                      {"keyboard", [&](const Json& x, const std::string& m) {
                                           keyboardGiven_ = true;
                                           return flag(x, m, p_.capabilities.keyboard);
                                       }}});
             }},
            {"services", [&](const Json& v, const std::string& n) {
                 if (!v.is_object()) return fail(n, "must be an object");
                 // Taken over whole: the keys inside are not checked here, unlike those of the
                 // other objects.
                 p_.services = v;
                 return std::string();
             }},
            // Free text for the reader of the file.
            {"description", [&](const Json& v, const std::string& n) {
                 // The type is checked and the text thrown away. Without this entry the key would
                 // be refused as unknown.
                 std::string ignored;
                 return text(v, n, ignored);
             }},
        };
        // The fields are read before the keyboard is decided, since that depends on the final
        // environment, wherever it stands in the file. An environment of "device" with no keyboard
        // field turns the default true into false.
        std::string error = fields(root, "", top);
        // Phones have none: without a word from the profile, only the simulator has a keyboard.
        if (!keyboardGiven_) p_.capabilities.keyboard = p_.environment == "simulator";
        return error;
    }

private:
    using Field = std::function<std::string(const Json&, const std::string&)>;

    std::string fail(const std::string& field, const std::string& what) const {
        return label_ + ": field \"" + field + "\" " + what;
    }
    // Runs the handler of each key in obj and stops at the first error. A key that is not in known
    // is an error too, so a misspelt field is reported instead of ignored. read() calls this for
    // the root, object() for nested objects.
    std::string fields(const Json& obj, const std::string& prefix, const std::map<std::string, Field>& known) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            // Messages name the full path: prefix "screen" and key "width" give "screen.width".
            std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
            auto f = known.find(it.key());
            if (f == known.end()) return label_ + ": unknown field \"" + name + "\"";
            if (std::string e = f->second(it.value(), name); !e.empty()) return e;
        }
        return {};
    }
    std::string object(const Json& v, const std::string& name, const std::map<std::string, Field>& known) {
        if (!v.is_object()) return fail(name, "must be an object");
        return fields(v, name, known);
    }
    std::string text(const Json& v, const std::string& name, std::string& out) const {
        if (!v.is_string()) return fail(name, "must be a text");
        out = v.get<std::string>();
        return {};
    }
    std::string flag(const Json& v, const std::string& name, bool& out) const {
        if (!v.is_boolean()) return fail(name, "must be true or false");
        out = v.get<bool>();
        return {};
    }
    std::string pixels(const Json& v, const std::string& name, int& out) const {
        if (!v.is_number()) return fail(name, "must be a number");
        // 640.0 is refused, being stored as a floating-point number. The range is tested in 64
        // bits, before the cast to int could cut a large number down to one that looks valid.
        if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > 16384)
            return fail(name, "must be a whole number of pixels from 1 to 16384");
        out = static_cast<int>(v.get<int64_t>());
        return {};
    }

    const std::string& label_;
    DeviceProfile& p_;
};

// Keeps a name inside the profiles folder: '/' is not among the allowed characters, and refusing a
// leading '.' rules out "..".
bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

}  // namespace

DeviceProfile defaultDeviceProfile() {
    DeviceProfile p;
    p.appVersion = QUILLOW_VERSION;
    p.deviceId = machineDeviceId();
    // A desktop's interface language is its message locale's language: a German desktop
    // reports "de", as a phone set to German would.
    Locale ui = parseLocale(firstSet({"LC_ALL", "LC_MESSAGES", "LANG"}));
    // LC_ALL decides both when set. Without it, LC_MESSAGES=de_DE and LANG=en_US give the
    // interface language "de" and the locale "en" with "US".
    Locale region = parseLocale(firstSet({"LC_ALL", "LANG"}));
    p.interfaceLanguage = ui.language;
    p.localeLanguage = region.language;
    p.localeCountry = region.country;
    return p;
}

DeviceProfileResult parseDeviceProfile(std::string_view text, const std::string& name, const std::string& fileLabel) {
    std::optional<Json> root = parseJson(text);
    if (!root) return {std::nullopt, fileLabel + ": not valid JSON"};
    // Starting from the defaults is what makes the fields optional. The name comes from the
    // caller; a "name" key in the JSON is refused as unknown.
    DeviceProfile profile = defaultDeviceProfile();
    profile.name = name;
    if (std::string error = Reader(fileLabel, profile).read(*root); !error.empty()) return {std::nullopt, error};
    return {std::move(profile), {}};
}

DeviceProfileResult loadDeviceProfile(const std::string& name, const std::filesystem::path& devicesDir) {
    // The name comes from the command line; it may only pick a file in the profiles folder.
    if (!plainName(name))
        return {std::nullopt, "device profile \"" + name + "\": a name is letters, digits, '-', '_' and '.'"};
    std::filesystem::path file = devicesDir / (name + ".json");
    // With a trailing slash filename() is empty, so the parent's is used: "/opt/devices/" and the
    // name "x" give the label "devices/x.json".
    std::string label = (devicesDir.filename().empty() ? devicesDir.parent_path().filename() : devicesDir.filename())
                            .string();
    label = label.empty() ? name + ".json" : label + "/" + name + ".json";
    std::ifstream in(file, std::ios::binary);
    if (!in) return {std::nullopt, label + ": no such device profile (looked in " + devicesDir.string() + ")"};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return parseDeviceProfile(bytes.str(), name, label);
}

}  // namespace engine
