#include "game/scripts/textUtil.hpp"

#include <algorithm>
#include <memory>

#include "engine/display/resources.hpp"

namespace game {

namespace {

uint8_t channel(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

void MultilineText::setColor(int red, int green, int blue, int opacity) {
    setColor(engine::Color{channel(red), channel(green), channel(blue), channel(opacity)});
}

void MultilineText::setColor(engine::Color color) {
    for (engine::Text* line : lines_) line->setColor(color);
}

std::vector<std::string> MultilineText::texts() const {
    std::vector<std::string> out;
    for (const engine::Text* line : lines_) out.push_back(line->text());
    return out;
}

MultilineText* TextUtil::newCenteredMultilineText(engine::Group& parent, std::string_view text,
                                                  const std::string& font, double size,
                                                  double lineHeight, bool embossed) {
    return build(parent, text, font, size, lineHeight, embossed, true);
}

MultilineText* TextUtil::newLeftMultilineText(engine::Group& parent, std::string_view text,
                                              const std::string& font, double size,
                                              double lineHeight, bool embossed) {
    return build(parent, text, font, size, lineHeight, embossed, false);
}

MultilineText* TextUtil::build(engine::Group& parent, std::string_view text, const std::string& font,
                               double size, double lineHeight, bool embossed, bool centred) {
    auto* block = parent.add<MultilineText>();
    block->lineHeight_ = lineHeight > 0 ? lineHeight : size;
    const std::vector<std::string> pieces = strtok(text, "|");
    const double anchorX = centred ? 0.5 : 0.0;
    const engine::TextAlign align = centred ? engine::TextAlign::center : engine::TextAlign::left;
    // The block of lines is centred vertically on the group's origin.
    const double top = -block->lineHeight_ * static_cast<double>(pieces.size()) / 2;
    for (size_t i = 0; i < pieces.size(); ++i) {
        engine::TextOptions options{.text = pieces[i], .font = font, .fontSize = size, .align = align};
        std::unique_ptr<engine::Text> line;
        if (embossed) {
            line = std::make_unique<engine::EmbossedText>(resources_, std::move(options));
        } else {
            line = std::make_unique<engine::Text>(resources_, std::move(options));
        }
        line->anchorX = anchorX;
        line->anchorY = 0;
        line->x = 0;
        line->y = top + static_cast<double>(i) * block->lineHeight_;
        block->lines_.push_back(block->insert(std::move(line)));
    }
    // The group's anchor names its reference point (top centre or top left) for callers
    // that read it; its children stay placed around the origin as laid out above, which is
    // where every screen expects a multi-line text to sit.
    block->anchorX = anchorX;
    block->anchorY = 0;
    return block;
}

std::vector<std::string> TextUtil::strtok(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        if (!text.empty()) pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    for (size_t found = text.find(delimiter); found != std::string_view::npos;
         found = text.find(delimiter, start)) {
        // Only an empty piece at the very beginning is dropped; empty ones further on stay.
        if (found > start || start > 0) pieces.emplace_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string TextUtil::positionToString(int64_t place) {
    // The last digit and the last two of the place's magnitude pick the suffix, so -1 reads
    // "-1st" rather than falling through the signed remainder.
    const uint64_t magnitude = place < 0 ? 0 - static_cast<uint64_t>(place) : static_cast<uint64_t>(place);
    const uint64_t d = magnitude % 10;
    const uint64_t h = magnitude % 100;
    const char* suffix = "th";
    if (d == 1 && h != 11) {
        suffix = "st";
    } else if (d == 2 && h != 12) {
        suffix = "nd";
    } else if (d == 3 && h != 13) {
        suffix = "rd";
    }
    return std::to_string(place) + suffix;
}

std::string TextUtil::scoreToCommaString(int64_t score) {
    const bool negative = score < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(score) : static_cast<uint64_t>(score);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out += '-';
    // The first group holds what is left over after the groups of three on the right.
    const size_t firstGroup = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, firstGroup);
    for (size_t i = firstGroup; i < digits.size(); i += 3) {
        out += ',';
        out.append(digits, i, 3);
    }
    return out;
}

}  // namespace game
