/*
 * Looks up JSON under a chosen folder, or the resource folder by default, and reads colours out of
 * the parsed settings, answering nothing on any failure.
 */
#include "game/scripts/jsonFile.hpp"

namespace game::jsonFile {

std::optional<engine::Json> load(const engine::Files& files, const std::filesystem::path& path,
                                 const std::optional<std::filesystem::path>& directory) {
    const std::filesystem::path& base = directory ? *directory : files.resourceDir();
    const std::optional<std::string> bytes = files.read(base / path);
    if (!bytes) return std::nullopt;
    return engine::parseJson(*bytes);
}

std::optional<engine::Color> colourIn(const engine::Json& settings, const char* name) {
    if (!settings.is_object()) return std::nullopt;
    const auto it = settings.find(name);
    if (it == settings.end() || !it->is_object()) return std::nullopt;
    uint8_t rgb[3] = {};
    const char* members[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        const auto c = it->find(members[i]);
        if (c == it->end() || !c->is_number()) return std::nullopt;
        const double v = c->get<double>();
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(v >= 0 && v <= 255)) return std::nullopt;
        // The cast truncates, so adding 0.5 rounds: 127.5 becomes 128, and 255 becomes 255.5 and
        // stays 255.
        rgb[i] = static_cast<uint8_t>(v + 0.5);
    }
    return engine::Color{rgb[0], rgb[1], rgb[2], 255};
}

}  // namespace game::jsonFile
