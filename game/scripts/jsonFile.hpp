#pragma once
// Reads a JSON file of the app's folders in one go (used for "assets/settings.json").

#include <filesystem>
#include <optional>

#include "engine/display/color.hpp"
#include "engine/system/files.hpp"
#include "engine/system/json.hpp"

namespace game::jsonFile {

/// The decoded content of `directory`/`path`, or nothing when the file cannot be read or is
/// not valid JSON. Without a directory the app's read-only resource folder is used. Logs
/// nothing itself: the caller knows what a missing file means.
std::optional<engine::Json> load(const engine::Files& files, const std::filesystem::path& path,
                                 const std::optional<std::filesystem::path>& directory = std::nullopt);

/// A colour of a settings object: member `name` holding an object with numbers "r", "g", "b"
/// from 0 to 255 (rounded to whole ones), fully opaque. Nothing for anything else.
std::optional<engine::Color> colourIn(const engine::Json& settings, const char* name);

}  // namespace game::jsonFile
