#pragma once
// Text helpers shared by every screen: multi-line texts built from strings with "|" line
// breaks, splitting at those breaks, English ordinals for places and thousands separators
// for scores.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display/color.hpp"
#include "engine/display/group.hpp"
#include "engine/display/text.hpp"

namespace engine {
class Resources;
}

namespace game {

/// A block of lines, one text object per line from the top, centred vertically on the
/// group's origin: with n lines of height h, line i has its top at i * h - n * h / 2.
class MultilineText : public engine::Group {
public:
    /// Colours every line; each component is 0..255 (255 when left out).
    void setColor(int red = 255, int green = 255, int blue = 255, int opacity = 255);
    void setColor(engine::Color color);

    size_t lineCount() const { return lines_.size(); }
    /// Line `i` from the top (plain or embossed), or nullptr.
    engine::Text* line(size_t i) const { return i < lines_.size() ? lines_[i] : nullptr; }
    /// The lines' texts, top to bottom.
    std::vector<std::string> texts() const;
    /// The height of one line and of the whole block, in content units.
    double lineHeight() const { return lineHeight_; }
    double blockHeight() const { return lineHeight_ * static_cast<double>(lines_.size()); }

private:
    friend class TextUtil;
    std::vector<engine::Text*> lines_;
    double lineHeight_ = 0;
};

class TextUtil {
public:
    /// Texts are made with `resources`, which must outlive this object and its texts.
    explicit TextUtil(engine::Resources& resources) : resources_(resources) {}

    /// Builds `text`, split at "|", as a block of centred lines inside `parent` and answers
    /// it (owned by `parent`). Each line is anchored at its top centre at x 0; the block is
    /// centred vertically on the group's origin. `lineHeight` 0 means `size`; `embossed` makes
    /// the lines the platform's embossed texts. An empty text gives a block with no lines.
    MultilineText* newCenteredMultilineText(engine::Group& parent, std::string_view text,
                                            const std::string& font, double size,
                                            double lineHeight = 0, bool embossed = false);
    /// The same with each line anchored at its top left at x 0.
    MultilineText* newLeftMultilineText(engine::Group& parent, std::string_view text,
                                        const std::string& font, double size,
                                        double lineHeight = 0, bool embossed = false);

    /// Splits `text` at every `delimiter`. A leading delimiter gives no empty first piece and
    /// a trailing one no empty last piece, while two delimiters in a row further on give an
    /// empty piece: "a|b" -> {a, b}, "|a" -> {a}, "a|" -> {a}, "a||b" -> {a, "", b}, "" -> {}.
    /// An empty delimiter gives the whole text as one piece.
    static std::vector<std::string> strtok(std::string_view text, std::string_view delimiter);

    /// The place with its English ordinal suffix (in every language): 1st, 2nd, 3rd, 4th,
    /// 11th, 12th, 13th, 21st, 111th.
    static std::string positionToString(int64_t place);

    /// The score's digits with "," between groups of three from the right: 1234567 ->
    /// "1,234,567". A negative score keeps its sign in front of the digits.
    static std::string scoreToCommaString(int64_t score);

private:
    MultilineText* build(engine::Group& parent, std::string_view text, const std::string& font,
                         double size, double lineHeight, bool embossed, bool centred);

    engine::Resources& resources_;
};

}  // namespace game
