/*
 * Keeps fonts by name, each joined with its page images, and hands them out as shared faces.
 * registerFont() builds a complete face before storing it, and find() returns that same object to
 * each text that asks. An unknown name is remembered, so asking again stays quiet.
 */
#include "engine/display/bitmap_fonts.hpp"

#include "engine/core/log.hpp"
#include "engine/display/resources.hpp"

namespace engine {

bool BitmapFonts::registerFont(const std::string& name, const std::filesystem::path& fntPath) {
    const std::filesystem::path file = fntPath.is_absolute() ? fntPath : res_.resourceDir() / fntPath;
    BitmapFontResult parsed = loadBitmapFont(file);
    if (!parsed.font) {
        log("Bitmap font " + name + " not loaded: " + parsed.error);
        return false;
    }
    if (!parsed.notes.empty()) {
        const size_t more = parsed.notes.size() - 1;
        log("Bitmap font " + name + ": " + parsed.notes.front() +
            (more > 0 ? " (and " + std::to_string(more) + " more like it)" : std::string()));
    }
    auto face = std::make_shared<BitmapFontFace>();
    face->name = name;
    face->font = std::move(*parsed.font);
    for (const std::string& page : face->font.pages) {
        BitmapFontFace::Page p;
        if (auto img = res_.image(file.parent_path() / page)) {
            p.bitmap = img->bitmap;
            p.factor = img->factor;
            // A page whose size does not fit the layout would show the wrong glyphs.
            if (p.bitmap->width() != face->font.scaleW * p.factor ||
                p.bitmap->height() != face->font.scaleH * p.factor) {
                // With scaleW 256 and factor 2, the image must be 512 wide.
                log("Bitmap font " + name + ": page " + img->file.filename().string() + " is " +
                    std::to_string(p.bitmap->width()) + "x" + std::to_string(p.bitmap->height()) +
                    ", not the size its .fnt gives");
                p.bitmap.reset();
            }
        }
        // Pushed even without a bitmap, so that an index here equals the page id a glyph carries.
        face->pages.push_back(std::move(p));
    }
    // Stored last, so a failed load leaves an earlier font of this name in place; texts already
    // holding a replaced face keep it.
    faces_[name] = std::move(face);
    return true;
}

std::shared_ptr<const BitmapFontFace> BitmapFonts::find(const std::string& name) {
    if (auto it = faces_.find(name); it != faces_.end()) return it->second;
    if (reported_.insert(name).second) log("Bitmap font not registered: " + name);
    return nullptr;
}

}  // namespace engine
