/*
 * Resolves font names to files and keeps one open SDL_ttf face per name and size. open() answers
 * from open_ when it can; otherwise it asks fileFor(), which runs scan() before its first lookup
 * and then tries byName_, the system face and a literal path, in that order. Failures are logged
 * and end in a null face rather than an exception.
 */
#include "engine/display/fonts.hpp"

#include <SDL_ttf.h>

#include <algorithm>
#include <system_error>

#include "engine/core/log.hpp"

namespace engine {

namespace {
namespace fs = std::filesystem;

// Lower-cases the extension, so "A.TTF" passes too. The unsigned char parameter matters because
// tolower() must not be given a negative value.
bool isFontFile(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ttf" || ext == ".otf" || ext == ".woff" || ext == ".woff2" || ext == ".ttc";
}

// The engine's own face for alerts and as the "system" font.
std::optional<fs::path> systemFontFile() {
    // Linux distributions install DejaVu in different folders; the first path that exists wins.
    for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/TTF/DejaVuSans.ttf"}) {
        std::error_code ec;
        if (fs::exists(p, ec)) return fs::path(p);
    }
    return std::nullopt;
}
}  // namespace

Fonts::Fonts(fs::path resourceDir) : resourceDir_(std::move(resourceDir)) {
    // A failed start is only logged.
    if (!TTF_WasInit() && TTF_Init() != 0) log(std::string("Text: cannot start SDL_ttf: ") + TTF_GetError());
}

Fonts::~Fonts() {
    // Pointers handed out by open() end here, and SDL_ttf must still be running. Null entries are
    // remembered failures.
    for (auto& [key, font] : open_)
        if (font) TTF_CloseFont(font);
}

void Fonts::registerFont(const std::string& name, const fs::path& file) {
    // Existence is not checked here; a missing file shows up when open() tries it.
    byName_[name] = file.is_absolute() ? file : resourceDir_ / file;
}

void Fonts::scan() {
    // Set before any work, so a missing folder is not looked for again at each lookup.
    scanned_ = true;
    std::error_code ec;
    fs::path dir = resourceDir_ / "assets" / "fonts";
    if (!fs::is_directory(dir, ec)) return;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && isFontFile(it->path())) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the same file win a contested name on each
    // run.
    std::sort(files.begin(), files.end());
    // A family may come in several weights: its regular face answers to the family name.
    std::map<std::string, bool> regularTaken;
    for (const fs::path& f : files) {
        byName_.try_emplace(f.stem().string(), f);
        // Opened only to read its names, so the size of 12 has no effect on the result.
        TTF_Font* font = TTF_OpenFont(f.string().c_str(), 12);
        if (!font) continue;
        const char* fam = TTF_FontFaceFamilyName(font);
        const char* style = TTF_FontFaceStyleName(font);
        std::string family = fam ? fam : "";
        bool regular = style && (std::string(style) == "Regular" || std::string(style) == "Normal");
        if (!family.empty()) {
            // If Foo-Bold.ttf comes first it takes "Foo", then Foo-Regular.ttf replaces it; a
            // second regular file does not.
            if (!byName_.count(family) || (regular && !regularTaken[family])) {
                byName_[family] = f;
                if (regular) regularTaken[family] = true;
            }
            if (style) byName_.try_emplace(family + " " + style, f);
        }
        TTF_CloseFont(font);
    }
    // The game's name for its digital clock face, served by DSEG7 Classic.
    if (fs::path digital = dir / "DSEG7Classic-Bold.ttf"; fs::exists(digital, ec)) {
        // Leaves the name alone if it already stands for a file.
        byName_.try_emplace("digital display tfb", digital);
    }
}

std::optional<fs::path> Fonts::fileFor(const std::string& name) {
    if (!scanned_) scan();
    if (auto it = byName_.find(name); it != byName_.end()) return it->second;
    // Reached only when byName_ has no entry, so registering "system" replaces the built-in face.
    if (name == "system" || name.empty()) return systemFontFile();
    fs::path p(name);
    if (isFontFile(p)) {
        fs::path full = p.is_absolute() ? p : resourceDir_ / p;
        std::error_code ec;
        if (fs::exists(full, ec)) return full;
    }
    return std::nullopt;
}

TTF_Font* Fonts::open(const std::string& name, int pixelSize) {
    // Clamped before the key is built, so sizes 0 and 1 share one entry.
    pixelSize = std::clamp(pixelSize, 1, 2000);
    auto key = std::make_pair(name, pixelSize);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    TTF_Font* font = nullptr;
    auto file = fileFor(name);
    if (!file) {
        // insert() reports true only the first time, so a name that fails at several sizes is
        // logged once.
        if (reported_.insert(name).second) log("Font not found: " + name);
    } else {
        font = TTF_OpenFont(file->string().c_str(), pixelSize);
        if (!font && reported_.insert(name).second) log("Font file cannot be read: " + file->string());
    }
    // A null result is stored too, which spares later calls the search.
    open_[key] = font;
    return font;
}

}  // namespace engine
