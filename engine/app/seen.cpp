/*
 * Walks the stage's display tree to find what is shown, and answers look-ups by text or by name
 * from that list. Every look-up walks the tree afresh, so its result describes the stage at the
 * time of the call, and the object pointers in it are not owned.
 */
#include "engine/app/seen.hpp"

#include "engine/app/platform.hpp"
#include "engine/display/group.hpp"

namespace engine {

namespace {

// A hidden or fully transparent group ends the walk there, so its children are left out whatever
// their own state. A parent is listed before its children.
void walk(DisplayObject& o, std::vector<DisplayObject*>& out) {
    if (!o.isVisible || o.alpha <= 0) return;
    out.push_back(&o);
    if (auto* g = dynamic_cast<Group*>(&o)) {
        for (size_t i = 0; i < g->numChildren(); ++i) walk(*g->child(i), out);
    }
}

// Every shown object on the stage, in drawing order (front-most last).
std::vector<DisplayObject*> shownObjects(Stage& stage) {
    std::vector<DisplayObject*> all;
    walk(stage.root(), all);
    walk(stage.system(), all);
    return all;
}

}  // namespace

std::vector<SeenObject> visibleTexts(Platform& platform) {
    const Metrics& m = platform.metrics();
    Bounds screen{m.leftX, m.topY, m.rightX, m.bottomY};
    std::vector<SeenObject> out;
    for (DisplayObject* o : shownObjects(platform.stage())) {
        std::string t = o->shownText();
        if (t.empty()) continue;
        Bounds b = o->contentBounds();
        // Drops boxes wholly outside the screen, or only touching its edge; a partly visible text
        // stays.
        if (b.xMax <= screen.xMin || b.xMin >= screen.xMax || b.yMax <= screen.yMin || b.yMin >= screen.yMax) continue;
        out.push_back(SeenObject{o, std::move(t), b});
    }
    return out;
}

std::optional<SeenObject> findText(Platform& platform, std::string_view text, bool partial) {
    auto all = visibleTexts(platform);
    // Searches backwards, so the front-most of several equal texts wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        bool match = partial ? it->text.find(text) != std::string::npos : it->text == text;
        if (match) return *it;
    }
    return std::nullopt;
}

// Unlike visibleTexts(), this keeps objects without a text and those off the screen.
std::vector<SeenObject> findNamed(Platform& platform, std::string_view name) {
    std::vector<SeenObject> out;
    for (DisplayObject* o : shownObjects(platform.stage()))
        if (o->name == name) out.push_back(SeenObject{o, o->shownText(), o->contentBounds()});
    return out;
}

}  // namespace engine
