#pragma once
// Font names to font files, and the open fonts at each pixel size. Names are the faces' family
// names as the game writes them ("Russo One", "Londrina Solid"): every TTF, OTF or WOFF file
// under assets/fonts/ of the resource folder is known by its family name (and by its file name
// without extension). "system" names the engine's own face, used by native alerts.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

struct _TTF_Font;

namespace engine {

class Fonts {
public:
    /// `resourceDir` holds the assets/ tree. Starts SDL_ttf when it is not running.
    explicit Fonts(std::filesystem::path resourceDir);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    /// Makes `name` stand for `file` (resource-relative or absolute), over any found name.
    void registerFont(const std::string& name, const std::filesystem::path& file);
    /// The file for `name`: a registered name, a family found under assets/fonts/, a font
    /// file path, or "system". Nothing (with one log line per name) when none fits.
    std::optional<std::filesystem::path> fileFor(const std::string& name);
    /// The face for `name` at `pixelSize` pixels (cached; owned by Fonts). nullptr, with one
    /// log line naming the font, when the name or file cannot be used.
    _TTF_Font* open(const std::string& name, int pixelSize);

private:
    void scan();
    std::filesystem::path resourceDir_;
    bool scanned_ = false;
    std::map<std::string, std::filesystem::path> byName_;
    std::map<std::pair<std::string, int>, _TTF_Font*> open_;
    std::set<std::string> reported_;
};

}  // namespace engine
