#include "game/scripts/jsonFile.hpp"

namespace game::jsonFile {

std::optional<engine::Json> load(const engine::Files& files, const std::filesystem::path& path,
                                 const std::optional<std::filesystem::path>& directory) {
    const std::filesystem::path& base = directory ? *directory : files.resourceDir();
    const std::optional<std::string> bytes = files.read(base / path);
    if (!bytes) return std::nullopt;
    return engine::parseJson(*bytes);
}

}  // namespace game::jsonFile
